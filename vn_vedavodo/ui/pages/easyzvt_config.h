#pragma once

#include "ui/pages/app_page.h"
#include "ui/pages/safe_setstate_mixin.h"
#include "vn_easyzvt/easyzvt.h"

#include <optional>

class QLabel;
class QProgressBar;
class QTabWidget;
class QTimer;

namespace vn_vedavodo {

class ButtonWidget;
class ContentCard;
class InputParamsDatatableWidget;
class OutputParamsDatatableWidget;

// What the easyZVT page works with: the driver whose values it shows and edits.
struct EasyZvtConfigServices {
    vn_easyzvt::VnEasyzvt& easyzvt;
};

// The easyZVT configuration page: every input value, editable by hand while easyZVT is not
// active, every output value of the last run, and the buttons to start easyZVT (or its
// simulation), to stop watching it and to read the values again. It works only through the
// driver and follows the driver's changes and activity.
class EasyZvtConfig final : public AppPage, private SafeSetState, public vn_easyzvt::VnEasyzvtActivityAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EasyZvtConfig)

public:
    explicit EasyZvtConfig(EasyZvtConfigServices services, QWidget* parent = nullptr);
    ~EasyZvtConfig() override;

    [[nodiscard]] bool ezActive() const { return _ezActive; }
    [[nodiscard]] const vn_easyzvt::EasyZvtRegInput& ezRegInput() const { return _ezRegInput; }
    [[nodiscard]] InputParamsDatatableWidget* inputTable() const { return _inputTable; }
    [[nodiscard]] OutputParamsDatatableWidget* outputTable() const { return _outputTable; }

    // VnEasyzvtActivityAware
    void easyzvtBecameActive() override;
    void easyzvtBecameInactive() override;

protected:
    void build() override;

private:
    void _reloadEasyZvtState();
    void _inputChanged(int row, const QVariant& value);
    void _showRunNote();

    vn_easyzvt::VnEasyzvt& _easyzvt;
    bool _ezInstalled = false;
    bool _ezActive = false;
    vn_easyzvt::EasyZvtRegInput _ezRegInput;
    vn_easyzvt::EasyZvtRegOutput _ezRegOutput;
    // Set by this page's Start until the run ends or is cancelled: only that run's end is shown
    // as its result (a card payment's run ends with the payment's own result).
    bool _runStartedHere = false;
    // The end of the last run started here, shown until the next start.
    std::optional<vn_easyzvt::EasyZvtRegOutput> _lastRunOutput;

    ContentCard* _registryCard;
    QLabel* _infoRegistry;
    QLabel* _infoStart;
    QProgressBar* _progress;
    ButtonWidget* _startButton;
    ButtonWidget* _cancelButton;
    ButtonWidget* _updateButton;
    QLabel* _chip;
    QLabel* _notFoundNote;
    QLabel* _runNote;
    QTimer* _countdown;
    QTabWidget* _tabs;
    InputParamsDatatableWidget* _inputTable;
    OutputParamsDatatableWidget* _outputTable;
};

} // namespace vn_vedavodo
