/*
 * Runs EasyZVT through an injected registry object and follows it by polling. Settings are read
 * and written by walking field tables; start() launches the program, and a timer then watches the
 * activity flag until it has been set and cleared again, at which point the output values are read
 * and the listeners told. When isEasyZvt() is false, the same polling runs on a counter that
 * imitates the flag. Separately, platformVersion() asks through an invoker shared by the whole
 * process.
 */
#include "vn_easyzvt/easyzvt.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLoggingCategory>

namespace vn_easyzvt {

Q_LOGGING_CATEGORY(lcVnEasyzvt, "VnEasyzvt")

namespace {

// Created on first use, so it is ready whatever the order of static initialization;
// setMethodInvoker() and platformVersion() share this one object.
VnEasyzvt::MethodInvoker& methodInvoker() {
    static VnEasyzvt::MethodInvoker invoker;
    return invoker;
}

// A record of `Record` read value by value from the store, each value with its default.
template <typename Record> Record readRecord(EasyZvtRegistry& registry) {
    Record record;
    for (const auto& field : Record::fields()) {
        const QVariant& orValue = field.defaultValue;
        // The two code kinds are stored like their plain kinds; writeValue() below has the same
        // mapping and must be changed together with this one.
        switch (field.kind) {
        case EasyZvtValueKind::String:
        case EasyZvtValueKind::StringCode:
            field.set(record, registry.getEasyZvtRegValueString(field.valueName, orValue.toString()));
            break;
        case EasyZvtValueKind::Integer:
        case EasyZvtValueKind::IntegerCode:
            field.set(record, QVariant::fromValue(
                                  registry.getEasyZvtRegValueInt(field.valueName, orValue.toLongLong())));
            break;
        case EasyZvtValueKind::Boolean:
            field.set(record, registry.getEasyZvtRegValueBoolAsInt(field.valueName, orValue.toBool()));
            break;
        }
    }
    return record;
}

void writeValue(EasyZvtRegistry& registry, const EasyZvtRegInput::Field& field,
                const EasyZvtRegInput& input) {
    const QVariant value = field.get(input);
    switch (field.kind) {
    case EasyZvtValueKind::String:
    case EasyZvtValueKind::StringCode:
        registry.setEasyZvtRegValueString(field.valueName, value.toString());
        break;
    case EasyZvtValueKind::Integer:
    case EasyZvtValueKind::IntegerCode:
        registry.setEasyZvtRegValueInt(field.valueName, value.toLongLong());
        break;
    case EasyZvtValueKind::Boolean:
        registry.setEasyZvtRegValueBoolAsInt(field.valueName, value.toBool());
        break;
    }
}

} // namespace

VnEasyzvt::VnEasyzvt(std::unique_ptr<EasyZvtRegistry> registry, Timings timings, QObject* parent)
    : QObject(parent)
    , _registry(std::move(registry))
    , _timings(timings) {
    Q_ASSERT(_registry);
    // The precise type avoids the coarse type's tolerance of about five percent of the interval,
    // which would also blur simulatedRunRemaining().
    _inactivityTimer.setTimerType(Qt::PreciseTimer);
    _inactivityTimer.setInterval(_timings.inactivityPoll);
    connect(&_inactivityTimer, &QTimer::timeout, this, &VnEasyzvt::_notifyInactivity);
}

VnEasyzvt::~VnEasyzvt() = default;

EasyZvtRegInput VnEasyzvt::_readRegInput() {
    return readRecord<EasyZvtRegInput>(*_registry);
}

EasyZvtRegOutput VnEasyzvt::_readRegOutput() {
    return readRecord<EasyZvtRegOutput>(*_registry);
}

void VnEasyzvt::readRegInput() {
    EasyZvtRegInput read = _readRegInput();
    if (read == _regInput)
        return;
    _regInput = std::move(read);
    emit changed();
}

void VnEasyzvt::showRegOutput(const EasyZvtRegOutput& output) {
    if (output == _regOutput)
        return;
    _regOutput = output;
    emit changed();
}

bool VnEasyzvt::readRegOutput() {
    EasyZvtRegOutput read = _readRegOutput();
    if (read == _regOutput)
        return false;
    _regOutput = std::move(read);
    emit changed();
    return true;
}

void VnEasyzvt::updateRegInput(const EasyZvtRegInput& input) {
    // Compare with what the store holds now, not with the record handed in last time.
    _regInput = _readRegInput();
    if (_regInput == input)
        return;
    for (const auto& field : EasyZvtRegInput::fields()) {
        if (!field.equal(input, _regInput))
            writeValue(*_registry, field, input);
    }
    _regInput = input;
    emit changed();
}

void VnEasyzvt::start() {
    // Marks a start whose flag has not been seen yet; without it the first poll could find the
    // flag still clear and report the run as over.
    _active = true;
    _registry->startEasyZvt();
    notifyWhenInactive();
    const QList<VnEasyzvtActivityAware*> listeners = _listeners;
    for (VnEasyzvtActivityAware* listener : listeners)
        listener->easyzvtBecameActive();
}

void VnEasyzvt::notifyWhenInactive() {
    // A running timer keeps its rhythm; starting it again would push the next poll back.
    if (_inactivityTimer.isActive())
        return;
    qCDebug(lcVnEasyzvt).noquote() << "notifyWhenInactive(): timer initiated";
    _inactivityTimer.start();
}

std::optional<std::chrono::milliseconds> VnEasyzvt::simulatedRunRemaining() const {
    if (_registry->isEasyZvt() || !_inactivityTimer.isActive())
        return std::nullopt;
    // Plays the coming polls through on copies of the counter and the start mark, the way
    // _notifyInactivity() will: a set flag clears the mark, a clear flag ends the run once the
    // mark is gone.
    int polls = _simulatedPolls;
    bool started = _active;
    int pollsToEnd = 1;
    // Right after a start with the counter at 0, polls 1 to 4 find the flag set and poll 5 ends
    // the run, so pollsToEnd is 5. With the counter at 4 the first poll is clear but the mark
    // remains, so the end comes at poll 6. The bound of 10 is two full cycles.
    for (; pollsToEnd <= 2 * (simulatedActivePolls + 1); ++pollsToEnd) {
        if (polls < simulatedActivePolls) {
            ++polls;
            started = false;
            continue;
        }
        polls = 0;
        if (!started)
            break;
    }
    const auto untilNextPoll = std::chrono::milliseconds(std::max(0, _inactivityTimer.remainingTime()));
    // The next poll is covered by untilNextPoll, so only the polls after it add full intervals: 5
    // polls give the rest plus 4 intervals.
    return untilNextPoll + _timings.inactivityPoll * (pollsToEnd - 1);
}

bool VnEasyzvt::_activityFlagSet() {
    if (_registry->isEasyZvt())
        return _registry->getEasyZvtRegValueBoolAsInt(QStringLiteral("Aktiv"), false);
    // The simulated run: set on four polls in a row, clear on the fifth, which starts over.
    const int polls = _simulatedPolls++;
    if (polls < simulatedActivePolls)
        return true;
    _simulatedPolls = 0;
    return false;
}

void VnEasyzvt::_notifyInactivity() {
    if (_activityFlagSet()) {
        // Seeing the flag uses up the start mark, so the next clear flag means the end of the run.
        _active = false;
        qCDebug(lcVnEasyzvt).noquote() << "_notifyInactivity(): activity-flag in the registry set...";
        return;
    }
    if (_active) {
        qCDebug(lcVnEasyzvt).noquote()
            << "_notifyInactivity(): start() called but no activity-flag in the registry yet...";
        return;
    }
    qCDebug(lcVnEasyzvt).noquote()
        << "_notifyInactivity(): not active anymore. Cancelling timer and updating data.";
    // Must come before the listeners: one of them may call start() again, and a cancel afterwards
    // would stop the new run's timer.
    cancelNotifyWhenInactive();
    readRegOutput();
    // Works on a copy, so a listener may add or remove entries during the round without upsetting
    // the loop.
    const QList<VnEasyzvtActivityAware*> listeners = _listeners;
    for (VnEasyzvtActivityAware* listener : listeners)
        listener->easyzvtBecameInactive();
}

void VnEasyzvt::cancelNotifyWhenInactive() {
    _active = false;
    _inactivityTimer.stop();
    emit changed();
}

void VnEasyzvt::addActivityAwareListener(VnEasyzvtActivityAware* listener) {
    if (listener && !_listeners.contains(listener))
        _listeners.append(listener);
}

void VnEasyzvt::removeActivityAwareListener(VnEasyzvtActivityAware* listener) {
    _listeners.removeAll(listener);
}

void VnEasyzvt::setMethodInvoker(MethodInvoker invoker) {
    methodInvoker() = std::move(invoker);
}

void VnEasyzvt::platformVersion(QObject* context, std::function<void(const QString&)> done) {
    QObject* receiver = context ? context : QCoreApplication::instance();
    const MethodInvoker& invoker = methodInvoker();
    if (!invoker) {
        // Answers through the event loop, so done does not run inside this call, and it gets an
        // empty string.
        QTimer::singleShot(0, receiver, [done = std::move(done)] { done(QString()); });
        return;
    }
    invoker(QString::fromLatin1(channelName), QString::fromLatin1(platformVersionMethod), QVariant(),
            receiver, [done = std::move(done)](const QVariant& answer) {
                // An answer that is not a string counts as none and gives an empty string too.
                done(answer.typeId() == QMetaType::QString ? answer.toString() : QString());
            });
}

} // namespace vn_easyzvt
