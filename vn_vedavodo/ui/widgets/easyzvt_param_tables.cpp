/*
 * Shows the fields of an input record as editors and those of an output record as read-only text,
 * in two tables with a name and a value column. Row n stands for entry n of the record type's
 * fields() list, and that index ties descriptors, cells and change reports together. The input
 * table creates its editors once and setInput() reconfigures them for each record; an edit is only
 * reported through the callback, not written to the record here. The output table replaces its
 * value cells on each setOutput().
 */
#include "ui/widgets/easyzvt_param_tables.h"

#include "ui/theming.h"
#include "ui/widgets/editable_binaryfield.h"
#include "ui/widgets/editable_combofield.h"
#include "ui/widgets/editable_textfield.h"

#include <QHeaderView>
#include <QLabel>

namespace vn_vedavodo {

using vn_easyzvt::EasyZvtRegInput;
using vn_easyzvt::EasyZvtRegOutput;
using vn_easyzvt::EasyZvtValueKind;

namespace {

constexpr int rowHeight = 40;

void setUpTable(QTableWidget* table, int rows) {
    // The columns have to exist before the header's resize modes are set by column index further
    // down.
    table->setColumnCount(2);
    table->setRowCount(rows);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // The cells themselves take no selection, edit or focus; input happens in the widgets placed
    // on top of them.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A scroll bar that is always there keeps the width available to the columns the same, however
    // many rows fit.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The value column takes the width the name column leaves, so the table fits its width and
    // needs no horizontal scroll bar unless the window is too narrow for the names.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table->setStyleSheet(QStringLiteral("QTableWidget { border: none; }"
                                        " QTableWidget::item { border-bottom: 1px solid %1; }")
                             .arg(QColor(app_colors::divider).name()));
    QHeaderView* header = table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
}

void setHeadingsOf(QTableWidget* table, const QString& parameter, const QString& value) {
    table->setHorizontalHeaderLabels({parameter, value});
}

QTableWidgetItem* nameItem(const QString& name) {
    auto* item = new QTableWidgetItem(name);
    // Enabled alone keeps the text from being drawn greyed out while leaving the cell neither
    // selectable nor editable.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// The entries of a coded value's drop-down: the code as text and the description.
QList<EditableComboField::Entry> entriesOf(const vn_easyzvt::EasyZvtEnumerationInfo& info) {
    // Entry n describes code n, and the combo field's callback relies on this when it turns a
    // chosen index back into a code. The descriptions must therefore be at least as many as the
    // codes.
    QList<EditableComboField::Entry> entries;
    for (int index = 0; index < info.codes.size(); ++index)
        entries.append({info.codes.at(index).toString(), info.descriptions.at(index)});
    return entries;
}

// The position of `code` among the members.
int indexOf(const vn_easyzvt::EasyZvtEnumerationInfo& info, const QVariant& code) {
    // Codes are compared as text, so a number 1 and a string "1" count as the same code. A code
    // that is not listed gives 0, the first member; callers that read the member at that index
    // need a list with at least one code.
    for (int index = 0; index < info.codes.size(); ++index) {
        if (info.codes.at(index).toString() == code.toString())
            return index;
    }
    return 0;
}

} // namespace

// --- InputParamsDatatableWidget

InputParamsDatatableWidget::InputParamsDatatableWidget(OnChanged onChanged, QWidget* parent)
    : QTableWidget(parent)
    , _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("inputParamsTable"));
    const auto& fields = EasyZvtRegInput::fields();
    setUpTable(this, static_cast<int>(fields.size()));
    // The editors start out without a value or callback; setInput() has to follow before they show
    // or report anything.
    for (int row = 0; row < rowCount(); ++row) {
        const auto& field = fields.at(static_cast<std::size_t>(row));
        setItem(row, 0, nameItem(field.valueName));
        QWidget* editor = nullptr;
        // This choice of widget class must match the switch in _configureRow(), which casts the
        // editor by kind without checking it.
        switch (field.kind) {
        case EasyZvtValueKind::String:
        case EasyZvtValueKind::Integer:
            editor = new EditableTextField({});
            break;
        case EasyZvtValueKind::Boolean:
            editor = new EditableBinaryField({});
            break;
        case EasyZvtValueKind::IntegerCode:
        case EasyZvtValueKind::StringCode:
            editor = new EditableComboField({});
            break;
        }
        editor->setObjectName(QStringLiteral("inputParam_") + field.valueName);
        // The table takes ownership of the editor, so no separate pointer is kept and later access
        // goes through cellWidget().
        setCellWidget(row, 1, editor);
    }
}

// Compares exact field names and is asked only for fields of kind String, so a name of another
// kind would have no effect here.
bool InputParamsDatatableWidget::obscuredValue(const QString& valueName) {
    return valueName == QLatin1String("Passwort") || valueName == QLatin1String("KarteCVC");
}

// The counterpart for drop-downs: it is asked only for the two code kinds, and the answer is
// passed to the combo field.
bool InputParamsDatatableWidget::nameOnlyValue(const QString& valueName) {
    return valueName == QLatin1String("Sprache") || valueName == QLatin1String("Waehrung");
}

void InputParamsDatatableWidget::setHeadings(const QString& parameter, const QString& value) {
    setHeadingsOf(this, parameter, value);
}

// Searches the descriptors, since their position is the row. An unknown name gives nullptr.
QWidget* InputParamsDatatableWidget::editorFor(const QString& valueName) const {
    const auto& fields = EasyZvtRegInput::fields();
    for (int row = 0; row < static_cast<int>(fields.size()); ++row) {
        if (fields.at(static_cast<std::size_t>(row)).valueName == valueName)
            return cellWidget(row, 1);
    }
    return nullptr;
}

// Every row is configured before the first-time block below, which reads back what the text fields
// were given. The editors are reused, so this can be called again for a new record or to switch
// editing on or off.
void InputParamsDatatableWidget::setInput(const EasyZvtRegInput& input, bool editable) {
    for (int row = 0; row < rowCount(); ++row)
        _configureRow(row, input, editable);
    if (!_shown) {
        // The text fields start from the first record they are given; later records change
        // only what their commits are compared with.
        _shown = true;
        for (int row = 0; row < rowCount(); ++row) {
            // The cast gives null for binary and combo fields, so they are skipped here.
            if (auto* field = qobject_cast<EditableTextField*>(cellWidget(row, 1)))
                field->setText(field->givenText());
        }
    }
}

void InputParamsDatatableWidget::_configureRow(int row, const EasyZvtRegInput& input, bool editable) {
    const auto& field = EasyZvtRegInput::fields().at(static_cast<std::size_t>(row));
    const QVariant value = field.get(input);
    auto commit = [this, row](const QVariant& newValue) {
        // Calling a copy keeps the function alive even if the callback replaces or destroys its
        // owner. An empty callback means edits are dropped.
        const OnChanged onChanged = _onChanged;
        if (onChanged)
            onChanged(row, newValue);
    };
    QWidget* editor = cellWidget(row, 1);
    switch (field.kind) {
    case EasyZvtValueKind::String:
        static_cast<EditableTextField*>(editor)->configure(
            {value.toString(), [commit](const QString& text) { commit(text); },
             EditableTextField::InputFilter::none, editable, false, obscuredValue(field.valueName)});
        break;
    case EasyZvtValueKind::Integer:
        static_cast<EditableTextField*>(editor)->configure(
            {QString::number(value.toLongLong()),
             [commit, value](const QString& text) {
                 // The empty text gives 0; a text that is not a number keeps the value.
                 bool ok = text.isEmpty();
                 // "12" gives 12, while twenty nines do not fit into 64 bits, so the conversion
                 // clears ok. The callback is then still called, but with the value from the last
                 // configuration.
                 const qint64 number = ok ? 0 : text.toLongLong(&ok);
                 commit(ok ? QVariant::fromValue(number) : value);
             },
             EditableTextField::InputFilter::digitsOnly, editable});
        break;
    case EasyZvtValueKind::Boolean:
        static_cast<EditableBinaryField*>(editor)->configure(
            {value.toBool(), [commit](bool on) { commit(on); }, editable});
        break;
    case EasyZvtValueKind::IntegerCode:
    case EasyZvtValueKind::StringCode: {
        // Both code kinds need an enumeration, as the pointer is used unchecked. The callback
        // below keeps a reference to it, so it must outlive the editor.
        const vn_easyzvt::EasyZvtEnumerationInfo& info = *field.enumeration;
        // The callback reports the code itself in its stored type, not its text or position. An
        // index outside the list, such as the -1 of an empty selection, is ignored.
        static_cast<EditableComboField*>(editor)->configure({indexOf(info, value), entriesOf(info),
                                                             nameOnlyValue(field.valueName),
                                                             [commit, &info](int index) {
                                                                 if (index >= 0 && index < info.codes.size())
                                                                     commit(info.codes.at(index));
                                                             },
                                                             editable});
        break;
    }
    }
}

// --- OutputParamsDatatableWidget

OutputParamsDatatableWidget::OutputParamsDatatableWidget(QWidget* parent)
    : QTableWidget(parent) {
    setObjectName(QStringLiteral("outputParamsTable"));
    const auto& fields = EasyZvtRegOutput::fields();
    // Only the names are filled in here; the value cells do not exist until the first setOutput().
    setUpTable(this, static_cast<int>(fields.size()));
    for (int row = 0; row < rowCount(); ++row)
        setItem(row, 0, nameItem(fields.at(static_cast<std::size_t>(row)).valueName));
}

void OutputParamsDatatableWidget::setHeadings(const QString& parameter, const QString& value) {
    setHeadingsOf(this, parameter, value);
}

// Turns a field into display text by its kind: true becomes "1", and a code 2 described as "Open"
// would read "2 - Open". An unlisted code appears as the first member, following indexOf(). Only a
// String field can give empty text.
QString OutputParamsDatatableWidget::valueText(const EasyZvtRegOutput::Field& field,
                                               const EasyZvtRegOutput& output) {
    const QVariant value = field.get(output);
    switch (field.kind) {
    case EasyZvtValueKind::String:
        return value.toString();
    case EasyZvtValueKind::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case EasyZvtValueKind::Integer:
        return QString::number(value.toLongLong());
    case EasyZvtValueKind::IntegerCode:
    case EasyZvtValueKind::StringCode: {
        const vn_easyzvt::EasyZvtEnumerationInfo& info = *field.enumeration;
        const int index = indexOf(info, value);
        return info.codes.at(index).toString() + QStringLiteral(" - ") + info.descriptions.at(index);
    }
    }
    return QString();
}

void OutputParamsDatatableWidget::setOutput(const EasyZvtRegOutput& output) {
    const auto& fields = EasyZvtRegOutput::fields();
    QFont bold = font();
    bold.setBold(true);
    for (int row = 0; row < rowCount(); ++row) {
        const QString text = valueText(fields.at(static_cast<std::size_t>(row)), output);
        // An empty value shows the placeholder in the normal font, and bold marks a real value;
        // shownBold() tells the two apart by this.
        auto* item = new QTableWidgetItem(text.isEmpty() ? QString::fromLatin1(emptyText) : text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setFont(text.isEmpty() ? font() : bold);
        // The tooltip carries the whole text, which helps when the column is too narrow for it,
        // and stays empty for a placeholder.
        item->setToolTip(text);
        // The table takes the new item and deletes the one it replaces, so item pointers must not
        // be kept across calls.
        setItem(row, 1, item);
    }
}

// Returns what the cell displays, so an empty field gives the placeholder and not an empty string.
// Empty text means that the row has no value cell yet.
QString OutputParamsDatatableWidget::shownValue(int row) const {
    const QTableWidgetItem* shown = item(row, 1);
    return shown ? shown->text() : QString();
}

// Also false while the row has no value cell.
bool OutputParamsDatatableWidget::shownBold(int row) const {
    const QTableWidgetItem* shown = item(row, 1);
    return shown && shown->font().bold();
}

} // namespace vn_vedavodo
