#pragma once

#include "vn_easyzvt/easyzvt_reginput.h"
#include "vn_easyzvt/easyzvt_registry.h"
#include "vn_easyzvt/easyzvt_regoutput.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vn_easyzvt {

// Told when easyZVT has been started and when it has finished.
class VnEasyzvtActivityAware {
public:
    virtual ~VnEasyzvtActivityAware() = default;
    // easyZVT has been started.
    virtual void easyzvtBecameActive() = 0;
    // easyZVT is no longer active; its output values have just been read.
    virtual void easyzvtBecameInactive() = 0;

protected:
    VnEasyzvtActivityAware() = default;
};

// The durations of the driver; tests shorten them.
struct VnEasyzvtTimings {
    // Interval of the inactivity watch; its first poll comes one interval after the start.
    std::chrono::milliseconds inactivityPoll{3000};
};

// The app's one connection to easyZVT: keeps the current input and output values, writes changed
// input values to the registry store, reads the output values back, starts easyZVT and watches its
// activity flag "Aktiv" to tell listeners when a run has started and ended. Where easyZVT is not
// installed, a run is simulated: the flag reads set on four polls in a row and clear on the fifth.
// `changed()` is emitted when the input or output record is replaced by a different one and when
// the watch is cancelled.
class VnEasyzvt final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VnEasyzvt)

public:
    using Timings = VnEasyzvtTimings;

    // How the class reaches the app's native side: call `method` on the method channel `channel`
    // and answer with the reply, or with an invalid QVariant when there was no answer, an error
    // or no such method. `answer` is dropped when `context` is destroyed first.
    using MethodInvoker =
        std::function<void(const QString& channel, const QString& method, const QVariant& arguments,
                           QObject* context, std::function<void(const QVariant& answer)> answer)>;

    static constexpr const char* channelName = "vn_easyzvt";
    static constexpr const char* platformVersionMethod = "getPlatformVersion";
    // Polls that read the simulated flag set before one reads it clear.
    static constexpr int simulatedActivePolls = 4;

    explicit VnEasyzvt(std::unique_ptr<EasyZvtRegistry> registry = createEasyZvtRegistry(),
                       Timings timings = {}, QObject* parent = nullptr);
    ~VnEasyzvt() override;

    // An independent copy of the current input values.
    [[nodiscard]] EasyZvtRegInput regInputCopy() const { return EasyZvtRegInput::copyWith(_regInput); }
    [[nodiscard]] const EasyZvtRegInput& regInput() const { return _regInput; }
    [[nodiscard]] const EasyZvtRegOutput& regOutput() const { return _regOutput; }

    // Writes every value of `input` that differs from the store's present value, in easyZVT's
    // order, and makes `input` current. A record equal to the store's values writes nothing and
    // does not notify.
    void updateRegInput(const EasyZvtRegInput& input);
    // Replaces the current input values by the store's when they differ.
    void readRegInput();
    // Reads the output values; true when they changed.
    bool readRegOutput();
    // Shows what a terminal driven by the app itself (not by easyZVT) said as the output values;
    // listeners are told when they changed.
    void showRegOutput(const EasyZvtRegOutput& output);

    // Marks easyZVT active, starts it and its inactivity watch, and calls `easyzvtBecameActive()`
    // on every listener before it returns.
    void start();
    // Starts the inactivity watch unless it runs.
    void notifyWhenInactive();
    // Stops the inactivity watch without telling the listeners that easyZVT became inactive.
    void cancelNotifyWhenInactive();

    // Listeners are told in the order they were added, each once; a listener removes itself
    // before it is destroyed.
    void addActivityAwareListener(VnEasyzvtActivityAware* listener);
    void removeActivityAwareListener(VnEasyzvtActivityAware* listener);

    // Set by `start()` until easyZVT's flag has been seen or the watch is cancelled.
    [[nodiscard]] bool active() const { return _active; }
    // Whether easyZVT is installed.
    [[nodiscard]] bool isEasyZvt() const { return _registry->isEasyZvt(); }
    // Whether the inactivity watch runs.
    [[nodiscard]] bool watching() const { return _inactivityTimer.isActive(); }
    // How long the simulated run still lasts: the time until the poll that reads the simulated flag
    // clear and tells the listeners. Nothing while easyZVT is installed or the watch does not run.
    [[nodiscard]] std::optional<std::chrono::milliseconds> simulatedRunRemaining() const;

    // A text naming the platform and its version, from the native side; empty when it does not
    // answer. `done` runs later on the event loop, unless `context` is destroyed first.
    static void platformVersion(QObject* context, std::function<void(const QString&)> done);
    // Connects the class to the app's method channels; without it `platformVersion` gives "".
    static void setMethodInvoker(MethodInvoker invoker);

signals:
    void changed();

private:
    [[nodiscard]] EasyZvtRegInput _readRegInput();
    [[nodiscard]] EasyZvtRegOutput _readRegOutput();
    void _notifyInactivity();
    [[nodiscard]] bool _activityFlagSet();

    std::unique_ptr<EasyZvtRegistry> _registry;
    Timings _timings;
    EasyZvtRegInput _regInput;
    EasyZvtRegOutput _regOutput;
    QTimer _inactivityTimer;
    QList<VnEasyzvtActivityAware*> _listeners;
    bool _active = false;
    int _simulatedPolls = 0;
};

} // namespace vn_easyzvt
