/*
 * Exercises the driver against two stores: the simulated one, where reads give defaults and a run
 * ends by poll count, and a holding one, where the test itself plays easyZVT by changing stored
 * values. Results are seen mostly through captured log lines, signal spies and counting listeners,
 * so the message texts in the constants below must match the driver's word for word. Polls and
 * delayed answers arrive on the event loop, so a test sees them only inside `waitUntil` or
 * `spinFor`. Drivers, stores and captures are local to a test, whereas the message handler and the
 * method invoker are process-wide and have to be put back.
 */
#include "test_support.h"
#include "vn_easyzvt/easyzvt.h"

#include <QHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vn_easyzvt;
using namespace std::chrono_literals;

namespace {

// Collects the log lines of one test; `lines(category)` gives those of one logger name.
class LogCapture final {
public:
    // Only one capture may be live at a time, because the handler finds it through a single static
    // pointer. While it is installed, messages are collected and not passed on to the previous
    // handler, so they do not show up in the test's output.
    LogCapture() {
        current() = this;
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        // The old handler goes back first, so no message can reach `_lines` once the members are
        // destroyed.
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] QStringList lines(const char* category) const {
        QStringList result;
        for (const auto& [name, text] : _lines) {
            if (name == QLatin1String(category))
                result.append(text);
        }
        return result;
    }
    // The writes are logged with a plain qDebug(), whose category is "default". The pattern is
    // anchored at the start, so other messages that merely mention a write are left out.
    [[nodiscard]] QStringList registryWrites() const {
        return lines("default").filter(QRegularExpression(QStringLiteral("^setEasyZvtRegValue")));
    }
    [[nodiscard]] qsizetype count(const char* category, const QString& text) const {
        return lines(category).count(text);
    }

private:
    // A Qt message handler is a plain function pointer with no room for an object, so the capture
    // is reached through this static. Returning a reference to the pointer lets constructor and
    // destructor assign to it.
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (LogCapture* capture = current())
            capture->_lines.append(
                {QString::fromLatin1(context.category ? context.category : "default"), text});
    }

    QtMessageHandler _previous = nullptr;
    QList<std::pair<QString, QString>> _lines;
};

const QString timerInitiated = QStringLiteral("notifyWhenInactive(): timer initiated");
const QString flagSet = QStringLiteral("_notifyInactivity(): activity-flag in the registry set...");
const QString flagNotYetSet =
    QStringLiteral("_notifyInactivity(): start() called but no activity-flag in the registry yet...");
const QString finished =
    QStringLiteral("_notifyInactivity(): not active anymore. Cancelling timer and updating data.");

// A registry store that holds values, as the store where easyZVT is installed does.
class HoldingRegistry final : public EasyZvtRegistry {
public:
    bool setEasyZvtRegValueString(const QString& name, const QString& text) override {
        writes.append(name);
        values.insert(name, text);
        return true;
    }
    bool setEasyZvtRegValueInt(const QString& name, qint64 value) override {
        writes.append(name);
        values.insert(name, QVariant::fromValue(value));
        return true;
    }
    QString getEasyZvtRegValueString(const QString& name, const QString& orValue) override {
        return values.contains(name) ? values.value(name).toString() : orValue;
    }
    qint64 getEasyZvtRegValueInt(const QString& name, qint64 orValue) override {
        // `contains` decides, not the value: a stored 0, such as a cleared "Aktiv", comes back as
        // 0 and not as `orValue`.
        return values.contains(name) ? values.value(name).toLongLong() : orValue;
    }
    bool isEasyZvt() const override { return true; }
    void startEasyZvt() override { ++starts; }

    QHash<QString, QVariant> values;
    // Keeps the order and repeats of the driver's writes, which the hash in `values` cannot. Tests
    // that insert into `values` directly leave no trace here, which is how they play easyZVT's
    // side.
    QStringList writes;
    int starts = 0;
};

class RecordingListener final : public VnEasyzvtActivityAware {
public:
    void easyzvtBecameActive() override { ++activeCalls; }
    void easyzvtBecameInactive() override { ++inactiveCalls; }
    int activeCalls = 0;
    int inactiveCalls = 0;
};

constexpr VnEasyzvt::Timings shortTimings{20ms};

} // namespace

TEST(easyzvt_driver, updateRegInputWritesAndLogsOnlyTheChangedValues) {
    struct Case {
        const char* label;
        std::function<void(EasyZvtRegInput&)> change;
        QStringList expectedLines;
    };
    // Each expected line comes from a value that differs from its default, since the simulated
    // store reads back defaults. Setting `abmelden` to false is such a change: the expected write
    // of 0 shows that its default is true, despite the `false` initialiser in the header.
    // Enumerations appear as their codes, 12 for MyPos through the integer call and EN through the
    // text call.
    const Case cases[] = {
        {"equal record", [](EasyZvtRegInput&) {}, {}},
        {"Betrag",
         [](EasyZvtRegInput& r) { r.betrag = 9; },
         {QStringLiteral("setEasyZvtRegValueInt(Betrag, 9)")}},
        {"Kassedruck",
         [](EasyZvtRegInput& r) { r.kassedruck = true; },
         {QStringLiteral("setEasyZvtRegValueInt(Kassedruck, 1)")}},
        {"Abmelden",
         [](EasyZvtRegInput& r) { r.abmelden = false; },
         {QStringLiteral("setEasyZvtRegValueInt(Abmelden, 0)")}},
        {"COM",
         [](EasyZvtRegInput& r) { r.com = EasyZvtCom::COM; },
         {QStringLiteral("setEasyZvtRegValueString(COM, COM)")}},
        {"Sprache",
         [](EasyZvtRegInput& r) { r.sprache = EasyZvtSprache::EN; },
         {QStringLiteral("setEasyZvtRegValueString(Sprache, EN)")}},
        {"Typ",
         [](EasyZvtRegInput& r) { r.typ = EasyZvtTyp::MyPos; },
         {QStringLiteral("setEasyZvtRegValueInt(Typ, 12)")}},
        {"Diag",
         [](EasyZvtRegInput& r) { r.diag = EasyZvtDiag::NetzwerkDiagnose; },
         {QStringLiteral("setEasyZvtRegValueInt(Diag, 1)")}},
        {"two values in easyZVT's order",
         [](EasyZvtRegInput& r) {
             // `betrag` is assigned before `ip`, yet IP is expected first, because the write order
             // comes from the field table and not from the order of assignment.
             r.betrag = 500;
             r.ip = QStringLiteral("10.0.0.2");
         },
         {QStringLiteral("setEasyZvtRegValueString(IP, 10.0.0.2)"),
          QStringLiteral("setEasyZvtRegValueInt(Betrag, 500)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VnEasyzvt driver;
        QSignalSpy changed(&driver, &VnEasyzvt::changed);
        EasyZvtRegInput input;
        c.change(input);
        // Starts after the driver and the record are built, so only lines from the update are
        // captured.
        LogCapture log;
        driver.updateRegInput(input);
        EXPECT_EQ(log.registryWrites(), c.expectedLines);
        // One signal covers the whole update: the case with two changed values also expects 1, and
        // the equal record expects 0.
        EXPECT_EQ(changed.size(), c.expectedLines.isEmpty() ? 0 : 1);
        EXPECT_EQ(driver.regInput(), input);
    }
}

TEST(easyzvt_driver, secretValuesAreMaskedInTheWriteLog) {
    VnEasyzvt driver;
    EasyZvtRegInput input;
    input.passwort = QStringLiteral("s3cret-pw");
    input.kartennummer = QStringLiteral("4111111111111111");
    input.karteCVC = QStringLiteral("737");
    LogCapture log;
    driver.updateRegInput(input);
    const QStringList lines = log.registryWrites();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("setEasyZvtRegValueString(Passwort, ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("setEasyZvtRegValueString(Kartennummer, ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("setEasyZvtRegValueString(KarteCVC, ")));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret-pw")) || line.contains(QStringLiteral("4111")) ||
                     line.contains(QStringLiteral("737")))
            << line.toStdString();
    }
}

TEST(easyzvt_driver, simulatedStoreWritesAgainWhatDiffersFromDefaults) {
    // Without easyZVT the store reads defaults, so a non-default value is written on every call.
    VnEasyzvt driver;
    EasyZvtRegInput input;
    input.betrag = 9;
    driver.updateRegInput(input);
    LogCapture log;
    driver.updateRegInput(input);
    EXPECT_EQ(log.registryWrites(), QStringList{QStringLiteral("setEasyZvtRegValueInt(Betrag, 9)")});
    EXPECT_FALSE(driver.isEasyZvt());
    EXPECT_FALSE(driver.readRegOutput());
}

TEST(easyzvt_driver, storeThatHoldsValuesIsComparedBeforeWriting) {
    auto store = std::make_unique<HoldingRegistry>();
    // Taken before the move: the driver owns the store from then on, and this reference stays good
    // as long as the driver keeps it.
    HoldingRegistry& registry = *store;
    VnEasyzvt driver(std::move(store), shortTimings);
    EasyZvtRegInput input;
    input.typ = EasyZvtTyp::MyPos;
    input.sprache = EasyZvtSprache::FR;
    input.kassedruck = true;
    driver.updateRegInput(input);
    // Three names for 38 values: the rest equal the defaults the empty store gives back. The order
    // is that of the table, with Sprache last although it was assigned before `kassedruck`.
    EXPECT_EQ(registry.writes,
              (QStringList{QStringLiteral("Typ"), QStringLiteral("Kassedruck"), QStringLiteral("Sprache")}));
    EXPECT_EQ(registry.values.value(QStringLiteral("Typ")).toLongLong(), 12);
    EXPECT_EQ(registry.values.value(QStringLiteral("Kassedruck")).toLongLong(), 1);
    EXPECT_EQ(registry.values.value(QStringLiteral("Sprache")).toString(), QStringLiteral("FR"));

    // The store now holds these values: the same record writes nothing and does not notify.
    registry.writes.clear();
    QSignalSpy changed(&driver, &VnEasyzvt::changed);
    driver.updateRegInput(input);
    EXPECT_TRUE(registry.writes.isEmpty());
    EXPECT_EQ(changed.size(), 0);

    // Values changed in the store come back through readRegInput; unknown codes fall back.
    registry.values.insert(QStringLiteral("Betrag"), QVariant::fromValue(qint64(777)));
    registry.values.insert(QStringLiteral("Waehrung"), QStringLiteral("GBP"));
    registry.values.insert(QStringLiteral("Funktion"), QVariant::fromValue(qint64(53)));
    driver.readRegInput();
    // All three inserted values arrive with one signal, and the second read below finds nothing
    // new, so the count stays at 1.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(driver.regInput().betrag, 777);
    EXPECT_EQ(driver.regInput().waehrung, EasyZvtWaehrung::EUR);
    EXPECT_EQ(driver.regInput().funktion, EasyZvtFunktion::DruckwiederholungTagesabschluss);
    EXPECT_EQ(driver.regInput().typ, EasyZvtTyp::MyPos);
    driver.readRegInput();
    EXPECT_EQ(changed.size(), 1);
}

TEST(easyzvt_driver, simulatedRunEndsOnTheFifthPoll) {
    VnEasyzvt driver(createEasyZvtRegistry(), shortTimings);
    RecordingListener first;
    RecordingListener second;
    driver.addActivityAwareListener(&first);
    driver.addActivityAwareListener(&second);
    driver.addActivityAwareListener(&first); // kept once

    LogCapture log;
    driver.start();
    // The listeners hear of the start before start() returns.
    EXPECT_EQ(first.activeCalls, 1);
    EXPECT_EQ(second.activeCalls, 1);
    EXPECT_TRUE(driver.active());
    EXPECT_TRUE(driver.watching());

    ASSERT_TRUE(vn::test::waitUntil([&] { return second.inactiveCalls > 0; }));
    EXPECT_EQ(first.inactiveCalls, 1);
    EXPECT_EQ(log.count("VnEasyzvt", timerInitiated), 1);
    // Polls one to four each log that the flag is set and the fifth logs the end, so five polls
    // make one run.
    EXPECT_EQ(log.count("VnEasyzvt", flagSet), 4);
    EXPECT_EQ(log.count("VnEasyzvt", finished), 1);
    EXPECT_EQ(log.count("VnEasyzvt", flagNotYetSet), 0);
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.watching());

    // The next run starts over with a fresh count.
    driver.removeActivityAwareListener(&second);
    driver.start();
    ASSERT_TRUE(vn::test::waitUntil([&] { return first.inactiveCalls > 1; }));
    // The capture spans both runs: 4 lines from the first and 4 from the second, which a poll
    // count carried over from the first run would not give.
    EXPECT_EQ(log.count("VnEasyzvt", flagSet), 8);
    EXPECT_EQ(second.activeCalls, 1);
    EXPECT_EQ(second.inactiveCalls, 1);
}

TEST(easyzvt_driver, secondStartDoesNotDoubleTheWatch) {
    VnEasyzvt driver(createEasyZvtRegistry(), shortTimings);
    RecordingListener listener;
    driver.addActivityAwareListener(&listener);
    LogCapture log;
    driver.start();
    driver.start();
    // A listener that asks for the watch from easyzvtBecameActive() finds it running.
    driver.notifyWhenInactive();
    EXPECT_EQ(listener.activeCalls, 2);
    ASSERT_TRUE(vn::test::waitUntil([&] { return listener.inactiveCalls > 0; }));
    // Stays three polls beyond the end so that a second watch, if there were one, would show up as
    // extra flag lines or a second inactive call.
    vn::test::spinFor(shortTimings.inactivityPoll * 3);
    EXPECT_EQ(log.count("VnEasyzvt", timerInitiated), 1);
    EXPECT_EQ(log.count("VnEasyzvt", flagSet), 4);
    EXPECT_EQ(listener.inactiveCalls, 1);
}

TEST(easyzvt_driver, cancelStopsTheWatchWithoutTellingInactive) {
    VnEasyzvt driver(createEasyZvtRegistry(), shortTimings);
    RecordingListener listener;
    driver.addActivityAwareListener(&listener);
    LogCapture log;
    driver.start();
    ASSERT_TRUE(vn::test::waitUntil([&] { return log.count("VnEasyzvt", flagSet) == 1; }));
    QSignalSpy changed(&driver, &VnEasyzvt::changed);
    driver.cancelNotifyWhenInactive();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(driver.watching());
    EXPECT_FALSE(driver.active());
    vn::test::spinFor(shortTimings.inactivityPoll * 3);
    EXPECT_EQ(log.count("VnEasyzvt", flagSet), 1);
    EXPECT_EQ(listener.inactiveCalls, 0);

    // The poll count is kept: the next run sees the flag on three polls and ends on the fourth.
    driver.start();
    ASSERT_TRUE(vn::test::waitUntil([&] { return listener.inactiveCalls > 0; }));
    // One line from the cancelled run plus three from this one, as polls two, three and four still
    // see the flag and the fifth overall ends the run.
    EXPECT_EQ(log.count("VnEasyzvt", flagSet), 4);
    EXPECT_EQ(log.count("VnEasyzvt", timerInitiated), 2);
}

// The page counts a simulated run down with this: five polls from a fresh start, one fewer for
// each poll an earlier cancelled run used; nothing without a watch or with easyZVT installed.
TEST(easyzvt_driver, simulatedRunRemainingCountsThePollsUntilTheRunEnds) {
    VnEasyzvt driver(createEasyZvtRegistry(), shortTimings);
    const auto poll = shortTimings.inactivityPoll;
    EXPECT_EQ(driver.simulatedRunRemaining(), std::nullopt);
    LogCapture log;
    driver.start();
    ASSERT_TRUE(driver.simulatedRunRemaining());
    // Time passes between start() and each call, so a range is checked: up to five full polls, and
    // down to four less 1 ms of slack.
    EXPECT_GT(*driver.simulatedRunRemaining(), poll * 4 - 1ms);
    EXPECT_LE(*driver.simulatedRunRemaining(), poll * 5);
    ASSERT_TRUE(vn::test::waitUntil([&] { return log.count("VnEasyzvt", flagSet) == 1; }));
    driver.cancelNotifyWhenInactive();
    EXPECT_EQ(driver.simulatedRunRemaining(), std::nullopt);

    driver.start();
    ASSERT_TRUE(driver.simulatedRunRemaining());
    // One poll was used before the cancel, which leaves four: the bounds move down by one poll.
    EXPECT_GT(*driver.simulatedRunRemaining(), poll * 3 - 1ms);
    EXPECT_LE(*driver.simulatedRunRemaining(), poll * 4);

    VnEasyzvt installed(std::make_unique<HoldingRegistry>(), shortTimings);
    // With easyZVT installed the end depends on when "Aktiv" is cleared, so no remaining time can
    // be given even though a watch is running.
    installed.start();
    EXPECT_EQ(installed.simulatedRunRemaining(), std::nullopt);
}

TEST(easyzvt_driver, installedEasyZvtIsWatchedThroughItsActivityFlag) {
    auto store = std::make_unique<HoldingRegistry>();
    HoldingRegistry& registry = *store;
    VnEasyzvt driver(std::move(store), shortTimings);
    RecordingListener listener;
    driver.addActivityAwareListener(&listener);
    EXPECT_TRUE(driver.isEasyZvt());

    LogCapture log;
    driver.start();
    EXPECT_EQ(registry.starts, 1);
    // easyZVT has not set "Aktiv" yet: the watch keeps waiting.
    ASSERT_TRUE(vn::test::waitUntil([&] { return log.count("VnEasyzvt", flagNotYetSet) >= 2; }));
    EXPECT_TRUE(driver.active());

    registry.values.insert(QStringLiteral("Aktiv"), QVariant::fromValue(qint64(1)));
    // With easyZVT installed, active() turns false once the flag is seen, while easyZVT is still
    // running, so it does not mark the end of a run. That is told by easyzvtBecameInactive() and
    // by watching() turning false.
    ASSERT_TRUE(vn::test::waitUntil([&] { return !driver.active(); }));
    EXPECT_EQ(listener.inactiveCalls, 0);

    // easyZVT reports its result and clears the flag.
    registry.values.insert(QStringLiteral("Ergebnis"), QVariant::fromValue(qint64(5)));
    registry.values.insert(QStringLiteral("Zahlart"), QStringLiteral("70"));
    registry.values.insert(QStringLiteral("bmp3C"), QStringLiteral("last"));
    QSignalSpy changed(&driver, &VnEasyzvt::changed);
    // The results are in the store before this, because the poll that finds the flag cleared is
    // also the one that reads the output values.
    registry.values.insert(QStringLiteral("Aktiv"), QVariant::fromValue(qint64(0)));
    ASSERT_TRUE(vn::test::waitUntil([&] { return listener.inactiveCalls == 1; }));
    EXPECT_EQ(log.count("VnEasyzvt", finished), 1);
    EXPECT_FALSE(driver.watching());
    EXPECT_GE(changed.size(), 2); // the cancelled watch and the new output values
    EXPECT_EQ(driver.regOutput().ergebnis, 5);
    EXPECT_EQ(driver.regOutput().zahlart, EasyZvtZahlart::PinZahlung);
    // `bmp3C` has the last row of the output table, so its arrival shows that the read went
    // through to the end.
    EXPECT_EQ(driver.regOutput().bmp3C, QStringLiteral("last"));
    EXPECT_FALSE(driver.regOutput().aktiv);
    EXPECT_EQ(driver.regOutput().altersverifikation, EasyZvtAltersverifikation::MinAlterNichtErreicht);
    EXPECT_FALSE(driver.readRegOutput());
}

TEST(easyzvt_driver, platformVersionGoesThroughTheMethodInvoker) {
    struct Case {
        const char* label;
        VnEasyzvt::MethodInvoker invoker;
        QString expected;
    };
    QStringList calls;
    const auto answering = [&calls](QVariant answer) -> VnEasyzvt::MethodInvoker {
        return [&calls, answer](const QString& channel, const QString& method, const QVariant&,
                                QObject* context, std::function<void(const QVariant&)> done) {
            calls.append(channel + QLatin1Char('/') + method);
            // Answers on a later turn of the event loop, not inside the call, and drops the answer
            // if `context` is destroyed first.
            QTimer::singleShot(0, context, [done, answer] { done(answer); });
        };
    };
    const Case cases[] = {
        {"no channel connected", {}, QString()},
        {"answer", answering(QStringLiteral("macOS Version 14.4")), QStringLiteral("macOS Version 14.4")},
        {"no answer", answering(QVariant()), QString()},
        {"answer of another type", answering(QVariant::fromValue(qint64(14))), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VnEasyzvt::setMethodInvoker(c.invoker);
        QObject context;
        // An empty optional means no answer yet, which an empty QString could not express, since
        // that is the expected answer in three of the four cases.
        std::optional<QString> text;
        VnEasyzvt::platformVersion(&context, [&text](const QString& answer) { text = answer; });
        EXPECT_FALSE(text.has_value()); // answered later on the event loop
        ASSERT_TRUE(vn::test::waitUntil([&] { return text.has_value(); }));
        EXPECT_EQ(*text, c.expected);
    }
    // The invoker is static and the last one refers to the local `calls`, so it must not stay set
    // after this test.
    VnEasyzvt::setMethodInvoker({});
    EXPECT_EQ(calls, QStringList(3, QStringLiteral("vn_easyzvt/getPlatformVersion")));
}
