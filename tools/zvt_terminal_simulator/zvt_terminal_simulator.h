#pragma once

// A stand-in card terminal that speaks ZVT over TCP on 127.0.0.1, or over a serial line made of a
// pseudo-terminal (Unix), for trying the app without a terminal and for the session's tests. It carries out
// Registration 06 00, Authorization 06 01, Reversal 06 30, Refund 06 31, Repeat Receipt 06 20, End of Day 06
// 50, Status Enquiry 05 01, Log-Off 06 02 and the cash register's Abort 06 B0, with receipts as 06 D3 text
// blocks or 06 D1 lines, and books a transaction only when the cash register acknowledges its status
// information. Options make it decline, abort, answer slowly, drop the connection, cut or join its messages
// and so on, to show how the cash register copes.
//
// One cash register at a time: a new connection replaces the one before. On the serial line the
// messages travel in frames with CRC and ACK/NAK; "dropping the connection" there means the line
// goes dead (nothing sent, nothing answered) for options().serialDeadTime.

#include "simulator_messages.h"

#include "vn_zvt/apdu.h"
#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/serial_transport.h"
#include "vn_zvt/text_codec.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace vn_zvt::simulator {

struct SimulatorOptions {
    quint16 port = 20007; // 0 picks a free port
    QString password = QStringLiteral("123456");
    QString terminalId = QStringLiteral("52523535");
    Charset charset = Charset::Cp437;
    std::optional<quint8> declineCode; // payments and refunds end with 04 0F 27 <code>, 06 1E <code>
    QString declineText = QStringLiteral("Abgelehnt");
    std::optional<quint8>
        abortCode;     // payments and refunds end with 04 0F 27 <code>, 06 1E <code>, no receipt
    QString abortText; // TLV 1F17 of that 06 1E
    std::chrono::milliseconds delay{0}; // before each message, answers included
    int dropAfter = 0;                  // close instead of sending message N+1 (0: never)
    bool noReceipts = false;
    bool receiptsBeforeStatus = false;
    bool lineReceipts = false;                  // 06 D1 lines instead of 06 D3 blocks
    bool splitMessages = false;                 // each message in three writes with pauses between
    bool coalesceMessages = false;              // whatever may go together goes in one write
    bool noAckWait = false;                     // send on without waiting for the cash register's answers
    std::chrono::milliseconds cardDelay{0};     // from "insert card" to the card
    bool waitForCard = false;                   // after "insert card" nothing more until an abort
    bool refuseAbort = false;                   // answer 06 B0 with 84 83 00 even while waiting for the card
    bool ignoreAbort = false;                   // no answer at all to 06 B0
    std::chrono::milliseconds ackTimeout{5000}; // T3 for the cash register's answers

    // A terminal that does not keep to the rules. The status information's shape applies to
    // every 04 0F of a payment, refund or reversal, also when a Repeat Receipt sends it again.
    // After the first 04 0F of a payment or refund was answered, a second one with this result
    // code (its own receipt number and trace); the command then ends with 06 1E <code>, or 06 0F
    // for 00. Booked on acknowledgement like any other.
    std::optional<quint8> secondStatus;
    // Repeat Receipt with service byte 01 answers with the open end-of-day batch's totals (result
    // 00, BMP 04 the day's total, BMP 60, a new trace, no card data, no receipt number) ...
    bool repeatReceiptEndOfDay = false;
    // ... or with a payment of this many cents keyed at the terminal (receipt number, card data,
    // a new trace), not the last transaction.
    std::optional<qint64> repeatReceiptForeign;
    StatusShape statusShape;
    std::chrono::milliseconds intermediateEvery{0}; // waiting for the card: 04 FF this often, no card ever
    int intermediateFlood = 0;                      // before the card: this many 04 FF in one write
    std::optional<int> intermediateTimeoutMinutes;  // the time-out byte of every 04 FF
    bool abortWithoutEnd = false; // take 06 B0 with 80 00 while waiting for the card, never end
    int extraReceiptLines = 0;    // lines added to each customer and merchant receipt (long receipts)

    // The serial line instead of TCP: a pseudo-terminal whose port end is linked at this path
    // (removed again when the simulator goes). Unix only.
    QString serialPath;
    SerialTimeouts serialTimeouts;
    int nakFirst = 0;                                // refuse the first N good frames with NAK
    int badCrcFirst = 0;                             // send the first N frames with a wrong CRC
    std::chrono::milliseconds serialDeadTime{10000}; // how long a dropped line stays dead
};

class PtyLine;

class TerminalSimulator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalSimulator)

public:
    explicit TerminalSimulator(SimulatorOptions options, QObject* parent = nullptr);
    ~TerminalSimulator() override;

    // Listens on TCP, or opens the serial line when options().serialPath is set.
    bool listen();
    // Closes the listening socket (the connection of the moment stays): the terminal cannot be
    // reached until listen() again. Set options().port first to come back on the same port.
    void stopListening();
    quint16 port() const;
    // The serial line's port end (/dev/pts/N); empty on TCP.
    QString serialPortName() const;
    QString errorString() const { return _error; }

    SimulatorOptions& options() { return _options; }
    // Transactions booked since start, in order (reversed ones stay, marked).
    const QList<Transaction>& bookedTransactions() const { return _booked; }
    // Every APDU the cash register sent, answers included, in order.
    const QList<Apdu>& received() const { return _received; }
    int connectionCount() const { return _connectionCount; }

signals:
    // One line per APDU and per event, for the command line program's output.
    void traffic(const QString& line);
    void transactionBooked(const vn_zvt::simulator::Transaction& transaction);
    void connectionClosed();

private:
    struct Outgoing {
        QByteArray bytes;
        bool response = false;                                 // 80 00 / 84 xx: never answered
        std::function<void(bool positive)> onAnswer = nullptr; // the cash register's answer to it
        int answers = 1;                                       // messages in `bytes`
    };

    bool openSerial();
    void onSerialApdu(const Apdu& apdu);
    void resetSerialTransport();
    bool lineUp() const;
    void onNewConnection();
    void onReadyRead();
    void handle(const Apdu& apdu);
    void handleAnswer(const Apdu& apdu);
    void handleCommand(const Apdu& apdu);
    bool passwordMatches(const Apdu& apdu) const;

    void registration(const Apdu& apdu);
    void authorization(const Apdu& apdu, TransactionKind kind);
    void reversal(const Apdu& apdu);
    void repeatReceipt(const Apdu& apdu);
    void endOfDay();
    void statusEnquiry(const Apdu& apdu);
    void abortFromEcr();
    void finishCardTransaction();
    void queueReceipts(const Transaction& transaction, bool withMerchant);
    void queueStatus(const Transaction& transaction, std::function<void(bool)> onAnswer);
    bool queueSecondStatus(const Transaction& first);
    Transaction endOfDayTotals();
    void queueAdministrationReceipt(const Transaction& totals);
    QByteArray intermediate(quint8 status) const;

    void respond(quint8 ccrc, quint8 aprc, bool first = false);
    void queue(
        QByteArray bytes, std::function<void(bool)> onAnswer = [](bool) {});
    void schedulePump();
    void pump();
    void write(const QByteArray& bytes);
    void dropConnection(const QString& why);
    void numberTransaction(Transaction& transaction);
    void book(const Transaction& transaction);
    void clearTransactionState();

    SimulatorOptions _options;
    QTcpServer* _server = nullptr;
    QPointer<QTcpSocket> _socket;
    ApduReader _reader;
    PtyLine* _pty = nullptr;
    SerialTransport* _serial = nullptr;
    bool _serialDead = false;
    QTimer _deadTimer;
    QString _error;
    int _connectionCount = 0;

    QList<Outgoing> _outbox;
    QList<std::function<void(bool)>> _awaitingAnswers; // in the order the messages went out
    QTimer _delayTimer;
    QTimer _answerTimer;
    QTimer _cardTimer;
    QTimer _everyTimer;
    bool _delayDone = false;
    bool _pumpScheduled = false;
    bool _writing = false; // a split message is still going out
    int _sent = 0;

    // The card transaction waiting for its card (payment or refund), until the 04 0F goes out.
    std::optional<Transaction> _pending;
    bool _statusSent = false;

    QList<Transaction> _booked;
    qsizetype _batchStart = 0;        // _booked from here on are in the open end-of-day batch
    std::optional<Transaction> _last; // the last 04 0F acknowledged, for Repeat Receipt
    QList<Apdu> _received;
    int _nextReceipt = 1;
    int _nextTrace = 1;
    int _nextTurnover = 1;
    bool _receiptsByEcr = true;
    bool _adminReceiptsByEcr = true;
    bool _textBlocks = true;
    bool _intermediateStatus = true;
    CardData _card;
};

} // namespace vn_zvt::simulator
