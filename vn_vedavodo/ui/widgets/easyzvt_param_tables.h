#pragma once

#include "vn_easyzvt/easyzvt_reginput.h"
#include "vn_easyzvt/easyzvt_regoutput.h"

#include <QTableWidget>

#include <functional>
#include <vector>

namespace vn_vedavodo {

// The input values of easyZVT, one row per value in easyZVT's order, each with the editor of
// its kind: a text field (digits only for integers; masked for "Passwort" and "KarteCVC"), a
// switch for yes/no values and a drop-down for coded values ("Sprache" and "Waehrung" show
// their codes only). The rows come from the record's field table. Each commit is handed to
// `onChanged` with the value's row and its new value in the field table's form; the owner
// changes its record and hands it back through `setInput`.
class InputParamsDatatableWidget final : public QTableWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InputParamsDatatableWidget)

public:
    using OnChanged = std::function<void(int row, const QVariant& value)>;

    explicit InputParamsDatatableWidget(OnChanged onChanged, QWidget* parent = nullptr);

    // Shows `input`; the editors can be used only while `editable`.
    void setInput(const vn_easyzvt::EasyZvtRegInput& input, bool editable);
    void setHeadings(const QString& parameter, const QString& value);

    // The editor of the value named `valueName`, e.g. "Betrag".
    [[nodiscard]] QWidget* editorFor(const QString& valueName) const;
    [[nodiscard]] static bool obscuredValue(const QString& valueName);
    [[nodiscard]] static bool nameOnlyValue(const QString& valueName);

private:
    void _configureRow(int row, const vn_easyzvt::EasyZvtRegInput& input, bool editable);

    OnChanged _onChanged;
    bool _shown = false;
};

// The output values of easyZVT's last run, read-only, one row per value in easyZVT's order: the
// value in bold, or "leer" in normal weight when its text is empty. Codes show with their
// descriptions ("40 - Offline").
class OutputParamsDatatableWidget final : public QTableWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutputParamsDatatableWidget)

public:
    static constexpr const char* emptyText = "leer";

    explicit OutputParamsDatatableWidget(QWidget* parent = nullptr);

    void setOutput(const vn_easyzvt::EasyZvtRegOutput& output);
    void setHeadings(const QString& parameter, const QString& value);

    // The text a value shows; empty for an empty text value.
    [[nodiscard]] static QString valueText(const vn_easyzvt::EasyZvtRegOutput::Field& field,
                                           const vn_easyzvt::EasyZvtRegOutput& output);
    // What row `row` shows in its value cell.
    [[nodiscard]] QString shownValue(int row) const;
    [[nodiscard]] bool shownBold(int row) const;
};

} // namespace vn_vedavodo
