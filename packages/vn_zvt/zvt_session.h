#pragma once

// Runs one command at a time on a terminal, from the cash register's side, over a connection of
// its own: connect, send the command, wait T3 for the terminal's 80 00 / 84 xx, then, for the
// commands that hand mastership to the terminal (06 00, 06 01, 06 20, 06 30, 06 31, 06 50,
// 05 01), answer the terminal's messages until its final word, 06 0F (completion) or 06 1E
// (abort), and close. Every 04 FF, 04 0F, 06 D1, 06 D3, 06 0F and 06 1E is answered 80 00 00;
// a message this package does not know is answered 84 83 00. T4 runs from the 80 00 to the final
// word and starts again with every 04 FF and 04 0F; when it runs out the session sends Abort
// 06 B0 00 and waits T3 for the terminal's 80 00, then T3 for its 06 1E.
//
// Every wait has an end, whatever the terminal sends. A run lasts at most settings().runLimit
// from start…(): T4 (also a longer one a 04 FF names in minutes) is cut so that it ends there,
// and when the run limit is reached while the terminal is master the session sends its abort as
// after T4 (the result then says runLimitReached). Once an abort of the session's own (T4, run
// limit) or of the cashier (requestAbort()) is out, 04 FF no longer move the end of the wait:
//   - own abort: T3 for the terminal's answer; after 80 00, T3 for the 06 1E; after 84 xx, one
//     T4 for the final word;
//   - cashier's abort accepted with 80 00: the smaller of T4 and the rest of the run limit, but at
//     least T3, from the 80 00; refused with 84 xx: the run goes on as before (abortRefused()).
// When that time is up the run ends Unknown with reason CompletionTimeout.
//
// The booking point: the terminal books a transaction when the cash register acknowledges its
// status information 04 0F. So the session does not answer a 04 0F by itself. It emits
// statusInformation() and waits for the owner to call acknowledgeStatus() (after it has stored
// the result) or refuseStatus(). If neither comes within T3 the session does not acknowledge:
// it closes the connection and ends with outcome Unknown, and the terminal reverses by itself.
// Messages that arrive meanwhile wait and are handled after the owner's answer. A booked result
// stands: after a 04 0F with result 00 was acknowledged, a later 04 0F in the same run is still
// emitted for the owner to answer (refuse one that differs), but it changes neither the booked
// status information nor the result code; a completion or 06 1E after it ends the run as usual.
//
// A new link is opened for each command and closed after it (the transport protocol lets the cash
// register open and close per process; some terminals drop idle connections after a second or two).
// The links come from a factory: TCP links to settings().host and port by default, or any other
// ZvtLink (serial_link.h); the session works the same on each.
//
// Everything runs on the caller's event loop; nothing blocks. Signals are emitted from the loop,
// never from inside start…() itself. The session must not be destroyed from inside one of its
// signals (use deleteLater()); destroying it while a command runs closes the connection without
// a finished() signal.

#include "vn_zvt/ecr_values.h"
#include "vn_zvt/receipt_collector.h"
#include "vn_zvt/session_result.h"
#include "vn_zvt/status_information.h"
#include "vn_zvt/status_texts.h"
#include "vn_zvt/terminal_message.h"
#include "vn_zvt/text_codec.h"
#include "vn_zvt/zvt_link.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

template <typename T> class QPromise;

namespace vn_zvt {

// The longest a run may take from start…() while the terminal sends statuses that keep it going.
inline constexpr std::chrono::milliseconds maxRunTime = std::chrono::minutes(10);

struct SessionSettings {
    QString host;
    quint16 port = 20007;
    std::optional<Password> password; // needed by every command but payment and status enquiry
    CurrencyCode currency = CurrencyCode::eur();
    Charset charset = Charset::Cp437;     // of the terminal's texts
    Language language = Language::German; // of texts the session makes up from status bytes
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds t3{5000};   // answer to a command, and the owner's answer to a 04 0F
    std::chrono::milliseconds t4{180000}; // the terminal's final word, restarted by 04 FF and 04 0F
    std::chrono::milliseconds runLimit = maxRunTime; // a whole run from start…(), see above
    bool trace = false;                              // every APDU to "vn.zvt.trace", masked
};

// TCP links to `settings.host`:`settings.port` with its connect time-out.
LinkFactory tcpLinkFactory(const SessionSettings& settings);

class ZvtSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZvtSession)

public:
    // TCP links to the host and port of the settings at the time of each command.
    explicit ZvtSession(SessionSettings settings, QObject* parent = nullptr);
    // Links from `makeLink`, one for each command; settings().host, port and connectTimeout are
    // then the factory's business.
    ZvtSession(SessionSettings settings, LinkFactory makeLink, QObject* parent = nullptr);
    ~ZvtSession() override;

    const SessionSettings& settings() const { return _settings; }
    // Takes effect with the next command.
    void setSettings(SessionSettings settings) { _settings = std::move(settings); }

    // Each start…() begins one run and returns true; finished() follows exactly once. It returns
    // false, and nothing follows, while a run is going on or when the command needs the password
    // and the settings have none.

    // Registration 06 00 with the settings' password and currency. `requestTextBlocks` asks for
    // receipts as 06 D3 text blocks (TLV 26) instead of 06 D1 lines.
    bool startRegistration(quint8 configByte, std::optional<quint8> serviceByte = {},
                           bool requestTextBlocks = false);
    // Authorization 06 01 (a payment) in the settings' currency.
    bool startPayment(Amount amount);
    // Reversal 06 30 of the payment with `receipt` (and, when given, of that amount).
    bool startReversal(ReceiptNumber receipt, std::optional<Amount> amount = std::nullopt);
    // Refund 06 31 in the settings' currency.
    bool startRefund(Amount amount);
    // Repeat Receipt 06 20; `resendStatus` asks for the last transaction's 04 0F again.
    bool startRepeatReceipt(bool resendStatus = true);
    // End of Day 06 50.
    bool startEndOfDay();
    // Status Enquiry 05 01 (with the password when the settings have one).
    bool startStatusEnquiry();
    // Log-Off 06 02: ends with the terminal's 80 00.
    bool startLogOff();
    // Any command APDU as built with ecr_commands.h. Whether the terminal becomes master follows
    // from its class and instruction (the list above).
    bool start(const QByteArray& commandApdu);

    bool isRunning() const { return _state != State::Idle; }
    // The running run's result, or the last one's; a finished future before the first run.
    QFuture<SessionResult> future() const;

    // The owner's answer to the status information just emitted. acknowledgeStatus() sends
    // 80 00 00, and the terminal books the transaction. refuseStatus() sends 84 <errorId> 00
    // (default 6C, "aborted"), and the terminal reverses; the run goes on to its final word.
    // Both return false (and send nothing) when no status information waits for an answer:
    // the decision time ran out or the connection broke before the call, and the outcome is
    // Unknown with statusAcknowledged false.
    bool acknowledgeStatus();
    bool refuseStatus(quint8 errorId = 0x6C);
    bool awaitingStatusDecision() const { return _decisionPending; }

    // The cashier's cancel: sends Abort 06 B0 00 while the terminal is master. The terminal
    // answers 80 00 and ends with 06 1E (abortAccepted()), or 84 xx when it is too late
    // (abortRefused(); the run goes on, and the cashier may try again). False when the terminal
    // is not master, an abort is already out or a status information waits for the owner.
    bool requestAbort();

signals:
    // A 04 FF: the terminal's display text, or the text of its status byte.
    void intermediateStatus(const QString& text);
    // A 04 0F. Answer with acknowledgeStatus() or refuseStatus() within settings().t3.
    void statusInformation(const vn_zvt::StatusInformation& information);
    // A receipt is complete (06 D3, or the last 06 D1 line of one).
    void receiptReceived(const vn_zvt::Receipt& receipt);
    void finished(const vn_zvt::SessionResult& result);
    // The terminal's answer to the cashier's requestAbort() (not to the session's own aborts).
    void abortAccepted();
    void abortRefused(quint8 errorId);

private:
    enum class State {
        Idle,
        Connecting,
        AwaitingAnswer, // T3 for the 80 00 / 84 xx to the command
        TerminalMaster, // T4 for the final word, never past the run limit
        AbortPending,   // an abort is out and T4 or the run limit ran out: T3 for its answer
        AfterAbort,     // the abort was answered: a fixed time for the final word
    };
    enum class AbortBy {
        None,
        Cashier,
        T4,
        RunLimit,
    };

    bool begin(const QByteArray& command, bool handsOverMastership, bool administrationReceipts);
    void onOpened();
    void onLinkFailed(LinkFailure failure, const QString& detail);
    void onReceived(const Apdu& apdu);
    void drainInbox();
    void handle(const Apdu& apdu);
    void handleResponse(const Apdu& apdu);
    void handleTerminalCommand(const Apdu& apdu);
    void enterTerminalMaster();
    void restartT4(std::optional<int> minutes = std::nullopt);
    // A 04 FF or 04 0F came: T4 starts again while no abort is out.
    void onTerminalStatus(std::optional<int> minutes);
    // After the owner's answer to a 04 0F: the wait goes on.
    void resumeWait();
    void startFixedWait(std::chrono::milliseconds wait, const char* expiryText);
    std::chrono::milliseconds remainingRunTime() const;
    void onAbortAnswer(bool positive, quint8 errorId);
    void onPhaseTimeout();
    void onDecisionTimeout();
    void answer(const QByteArray& response);
    void addReceipts(qsizetype from);
    void finish(SessionOutcome outcome, SessionEndReason reason, const QString& errorText = QString());

    SessionSettings _settings;
    State _state = State::Idle;
    LinkFactory _makeLink; // empty: TCP links from _settings
    ZvtLink* _link = nullptr;
    QTimer _phaseTimer;
    QTimer _decisionTimer;
    QByteArray _command;
    bool _handsOverMastership = false;
    QList<Apdu> _inbox;
    bool _draining = false;
    bool _decisionPending = false;
    std::optional<StatusInformation> _pendingStatus; // the 04 0F waiting for the owner
    bool _statusRefused = false;                     // a 04 0F was refused before any was booked
    qint64 _statusAckEnd = -1;      // queued position of the end of statusInformation's 80 00
    qint64 _bookedAckEnd = -1;      // ... and of bookedStatus's
    bool _abortOutstanding = false; // a 06 B0 waits for its 80 00 / 84 xx
    AbortBy _abortBy = AbortBy::None;
    bool _phaseIsRunLimit = false; // the running T4 was cut to the rest of the run limit
    QElapsedTimer _runClock;       // from start…()
    qint64 _fixedWaitEnd = 0;      // _runClock time where AbortPending / AfterAbort end
    const char* _fixedWaitText = "";
    std::unique_ptr<ReceiptCollector> _receipts;
    SessionResult _result;
    std::unique_ptr<QPromise<SessionResult>> _promise;
    QFuture<SessionResult> _future;
};

} // namespace vn_zvt
