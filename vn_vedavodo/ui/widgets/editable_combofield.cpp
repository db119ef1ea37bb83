/*
 * Fills a drop-down from the entries of its `Config` and reports the user's choice by index.
 * `configure` is the single way in: it refills the list only when the entries or their form
 * changed, then sets the index and the enabled state.
 */
#include "ui/widgets/editable_combofield.h"

#include <QSignalBlocker>
#include <QWheelEvent>

namespace vn_vedavodo {

EditableComboField::EditableComboField(Config config, QWidget* parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("editableComboField"));
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` comes from user choices only, also when the shown entry is chosen again. The
    // callback is copied first because it may lead to `configure`, which replaces `_config`.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const std::function<void(int)> onChanged = _config.onChanged;
        if (onChanged)
            onChanged(index);
    });
    configure(std::move(config));
}

QString EditableComboField::entryText(const Entry& entry, bool nameOnly) {
    return nameOnly ? entry.nameText : entry.valueText + QStringLiteral(" - ") + entry.nameText;
}

void EditableComboField::configure(Config config) {
    _config = std::move(config);
    if (count() == 0 || _shownEntries != _config.entries || _shownNameOnly != _config.nameOnly)
        fillEntries();
    // An index of -1 leaves no entry selected.
    const QSignalBlocker blocker(this);
    setCurrentIndex(_config.index);
    setEnabled(_config.enabled);
}

void EditableComboField::fillEntries() {
    const QSignalBlocker blocker(this);
    clear();
    QFont entryFont = font();
    entryFont.setBold(_config.nameOnly);
    for (int index = 0; index < _config.entries.size(); ++index) {
        addItem(entryText(_config.entries.at(index), _config.nameOnly));
        setItemData(index, entryFont, Qt::FontRole);
    }
    setFont(entryFont);
    _shownEntries = _config.entries;
    _shownNameOnly = _config.nameOnly;
}

// An ignored wheel event goes on to the parent, so scrolling past cannot change a value.
void EditableComboField::wheelEvent(QWheelEvent* event) {
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

} // namespace vn_vedavodo
