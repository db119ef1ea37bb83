#pragma once

#include "vn_easyzvt/easyzvt_constants.h"

#include <QComboBox>
#include <QList>

#include <functional>

namespace vn_vedavodo {

// A drop-down for one member of an enumeration. Each entry shows its code text, " - " and its
// description, or, with `nameOnly`, its description alone in bold. Choosing an entry hands its
// position in `entries` to `onChanged` at once; a disabled field shows its value and cannot be
// opened. The typed helpers below fill the entries from an easyZVT enumeration.
class EditableComboField final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditableComboField)

public:
    struct Entry {
        QString valueText;
        QString nameText;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Config {
        int index = 0; // the shown entry
        QList<Entry> entries = {};
        bool nameOnly = false;
        std::function<void(int index)> onChanged = {};
        bool enabled = true;
    };

    explicit EditableComboField(Config config, QWidget* parent = nullptr);

    void configure(Config config);

    // The text an entry shows.
    [[nodiscard]] static QString entryText(const Entry& entry, bool nameOnly);
    [[nodiscard]] bool nameOnly() const { return _config.nameOnly; }

    // The entries of every member of `E` in list order: the code as text and the description.
    template <typename E> [[nodiscard]] static QList<Entry> entriesOf() {
        QList<Entry> entries = {};
        for (const E& member : E::values()) {
            if constexpr (E::stringCodes)
                entries.append({member.value(), member.name()});
            else
                entries.append({QString::number(member.value()), member.name()});
        }
        return entries;
    }

    // A field over the members of `E` showing `value`; `onChanged` gets the chosen member.
    template <typename E>
    [[nodiscard]] static Config configFor(E value, std::function<void(E)> onChanged, bool enabled = true,
                                          bool nameOnly = false) {
        return {value.index(), entriesOf<E>(), nameOnly,
                [onChanged = std::move(onChanged)](int index) {
                    if (onChanged && index >= 0 && index < static_cast<int>(E::count))
                        onChanged(E::values()[static_cast<std::size_t>(index)]);
                },
                enabled};
    }

protected:
    // The wheel turns the table around the field unless the field has the focus.
    void wheelEvent(QWheelEvent* event) override;

private:
    void fillEntries();

    Config _config;
    QList<Entry> _shownEntries;
    bool _shownNameOnly = false;
};

} // namespace vn_vedavodo
