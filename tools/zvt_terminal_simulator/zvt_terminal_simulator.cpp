/*
 * Plays a ZVT payment terminal towards a cash register, over TCP or a pseudo-terminal serial line.
 * APDUs from both transports meet in handle(), which either settles the oldest unanswered message
 * or runs a command. Handlers only append to _outbox; pump() sends from it and normally holds
 * messages back until the one before is answered. Booking hangs on those answers through the
 * callbacks in _awaitingAnswers. Losing the line clears both queues, so unanswered transactions
 * stay unbooked, while the booked turnover, the counters and the registered settings live on.
 */
#include "zvt_terminal_simulator.h"

#ifdef Q_OS_UNIX
#include "pty_line.h"
#endif

#include "vn_zvt/apdu_trace.h"
#include "vn_zvt/bmp.h"
#include "vn_zvt/bmp_values.h"
#include "vn_zvt/print_messages.h"
#include "vn_zvt/terminal_message.h"
#include "vn_zvt/tlv.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vn_zvt::simulator {

namespace {

constexpr quint8 statusInsertCard = 0x0A;
constexpr quint8 statusPleaseWait = 0x17;
constexpr quint8 errorWrongPassword = 0x37;
constexpr quint8 errorNotPossible = 0x83;
constexpr quint8 resultAborted = 0x6C;
constexpr quint8 resultAlreadyReversed = 0xB4;
constexpr quint8 resultReversalNotPossible = 0xB5;
constexpr qsizetype passwordBytes = 3;
constexpr std::chrono::milliseconds splitPause{20};

// Splits the bytes into APDUs again with a reader of its own, so a write that carries several
// messages is logged as all of them, separated by bars.
QString describe(const QByteArray& bytes) {
    ApduReader reader;
    QStringList parts;
    for (const Apdu& apdu : reader.feed(bytes).apdus)
        parts.append(traceText(apdu));
    return parts.join(QStringLiteral(" | "));
}

// The BMPs of a command's data from `start` on.
QList<BmpField> commandFields(const Apdu& apdu, qsizetype start) {
    // Slicing past the end is not allowed, so data shorter than the fixed part counts as having no
    // fields.
    if (apdu.data.size() < start)
        return {};
    return readBmps(QByteArrayView(apdu.data).sliced(start)).fields;
}

// The first match wins when a field is repeated. The pointer leads into the caller's list and is
// valid only while that list lives unchanged.
const BmpField* findField(const QList<BmpField>& fields, quint8 id) {
    for (const BmpField& field : fields)
        if (field.id == id)
            return &field;
    return nullptr;
}

} // namespace

TerminalSimulator::TerminalSimulator(SimulatorOptions options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _server(new QTcpServer(this)) {
    _delayTimer.setSingleShot(true);
    _answerTimer.setSingleShot(true);
    _cardTimer.setSingleShot(true);
    // The one timer here that repeats: it runs from authorization() until an abort or the loss of
    // the line stops it.
    connect(&_everyTimer, &QTimer::timeout, this, [this] { queue(intermediate(statusInsertCard)); });
    connect(_server, &QTcpServer::newConnection, this, &TerminalSimulator::onNewConnection);
    connect(&_delayTimer, &QTimer::timeout, this, [this] {
        // Lets the pump() below pass the delay check once; without the flag it would start the
        // delay again and never send.
        _delayDone = true;
        pump();
    });
    connect(&_answerTimer, &QTimer::timeout, this,
            [this] { dropConnection(QStringLiteral("no answer from the cash register within T3")); });
    connect(&_cardTimer, &QTimer::timeout, this, [this] {
        // finishCardTransaction() dereferences _pending, so it must not run once the transaction
        // is gone.
        if (_pending)
            finishCardTransaction();
    });
    _deadTimer.setSingleShot(true);
    connect(&_deadTimer, &QTimer::timeout, this, [this] {
        _serialDead = false;
        emit traffic(QStringLiteral("serial line alive again"));
    });
}

TerminalSimulator::~TerminalSimulator() = default;

bool TerminalSimulator::listen() {
    // A serial path takes precedence, and the TCP server is then not started.
    if (!_options.serialPath.isEmpty())
        return openSerial();
    // Reachable from this computer only. With port 0 the system picks a free port, which port()
    // then reports.
    if (!_server->listen(QHostAddress::LocalHost, _options.port)) {
        _error = _server->errorString();
        return false;
    }
    return true;
}

void TerminalSimulator::stopListening() {
    // Refuses new connections only; one already taken over goes on, and so does a serial line.
    _server->close();
}

quint16 TerminalSimulator::port() const {
    return _server->serverPort();
}

QString TerminalSimulator::serialPortName() const {
#ifdef Q_OS_UNIX
    return _pty ? _pty->portName() : QString();
#else
    return QString();
#endif
}

bool TerminalSimulator::openSerial() {
#ifdef Q_OS_UNIX
    // A second call keeps the line that is already open.
    if (_pty)
        return true;
    auto* pty = new PtyLine(this);
    if (!pty->open(_options.serialPath)) {
        // Copied before the object that holds the text is deleted.
        _error = pty->errorString();
        delete pty;
        return false;
    }
    // Set only after the line is open, because a non-null _pty is what switches write() and
    // dropConnection() to serial behaviour.
    _pty = pty;
    connect(_pty, &PtyLine::bytesRead, this, [this](const QByteArray& bytes) {
        // While the line plays dead, incoming bytes vanish unread, so the cash register gets no
        // acknowledgement at all.
        if (_serialDead || !_serial)
            return;
        _serial->receive(bytes);
    });
    resetSerialTransport();
    // Set on this first transport only: resetSerialTransport() does not repeat these settings, so
    // after a dead spell the new transport starts without them.
    _serial->refuseGoodFrames(_options.nakFirst);
    _serial->corruptOutgoingFrames(_options.badCrcFirst);
    ++_connectionCount;
    emit traffic(QStringLiteral("serial line on %1 (%2)").arg(_options.serialPath, _pty->portName()));
    return true;
#else
    _error = QStringLiteral("the serial line needs a pseudo-terminal, which this system does not have");
    return false;
#endif
}

void TerminalSimulator::resetSerialTransport() {
#ifdef Q_OS_UNIX
    if (_serial) {
        _serial->stop();
        // Deleted later, not at once, because this can run inside the old transport's own failed
        // signal, by way of dropConnection().
        _serial->deleteLater();
    }
    const auto writer = [this, pty = QPointer<PtyLine>(_pty)](const QByteArray& bytes) {
        if (!pty)
            return;
        // Three bytes are the least that can be cut into three non-empty pieces. Ten bytes are cut
        // into 1, 5 and 4.
        if (!_options.splitMessages || bytes.size() < 3) {
            pty->write(bytes);
            return;
        }
        // Three writes with pauses between, well within the byte gap a frame may have.
        const QList<QByteArray> pieces{bytes.left(1), bytes.mid(1, bytes.size() / 2),
                                       bytes.mid(1 + bytes.size() / 2)};
        pty->write(pieces[0]);
        // The later pieces follow 20 and 40 ms after the first. With the pty as context object the
        // timers lapse when it is destroyed.
        for (qsizetype i = 1; i < pieces.size(); ++i)
            QTimer::singleShot(splitPause * i, pty, [pty, piece = pieces[i]] { pty->write(piece); });
    };
    _serial = new SerialTransport(_options.serialTimeouts, 0, writer, this);
    connect(_serial, &SerialTransport::received, this, &TerminalSimulator::onSerialApdu);
    connect(_serial, &SerialTransport::transportEvent, this,
            [this](const QString& line) { emit traffic(QStringLiteral("serial: ") + line); });
    connect(_serial, &SerialTransport::failed, this, [this](const QString& detail) {
        dropConnection(QStringLiteral("serial line failed: ") + detail);
    });
#endif
}

bool TerminalSimulator::lineUp() const {
    // A serial line is up as long as it does not play dead, whether or not a cash register has
    // opened it; TCP needs a connected socket.
    return _socket || (_pty && !_serialDead);
}

void TerminalSimulator::onSerialApdu(const Apdu& apdu) {
    if (!lineUp())
        return;
    _received.append(apdu);
    emit traffic(QStringLiteral("ECR -> PT ") + traceText(apdu));
    handle(apdu);
}

void TerminalSimulator::onNewConnection() {
    // One cash register at a time: with several connections waiting, each replaces the one before
    // and the last remains.
    while (QTcpSocket* next = _server->nextPendingConnection()) {
        if (_socket)
            dropConnection(QStringLiteral("a new connection replaces this one"));
        _socket = next;
        ++_connectionCount;
        // A half-read APDU of the old connection must not be put in front of the new stream, and
        // dropAfter counts from zero for each TCP connection.
        _reader.reset();
        _sent = 0;
        next->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(next, &QTcpSocket::readyRead, this, &TerminalSimulator::onReadyRead);
        connect(next, &QTcpSocket::disconnected, this, [this, next] {
            next->deleteLater();
            // Only the end of the current connection may clear the state; a socket that has been
            // replaced just deletes itself.
            if (_socket != next)
                return;
            emit traffic(QStringLiteral("connection closed by the cash register"));
            _socket = nullptr;
            clearTransactionState();
            emit connectionClosed();
        });
        emit traffic(QStringLiteral("cash register connected"));
    }
}

void TerminalSimulator::onReadyRead() {
    if (!_socket)
        return;
    const FramedApdus framed = _reader.feed(_socket->readAll());
    for (const Apdu& apdu : framed.apdus) {
        // Handling one APDU can drop the connection, and the rest of the batch then belongs to
        // nobody.
        if (!_socket)
            return;
        _received.append(apdu);
        emit traffic(QStringLiteral("ECR -> PT ") + traceText(apdu));
        handle(apdu);
    }
    // Checked last, so the APDUs that were read before the stream went wrong are still handled.
    if (framed.error)
        dropConnection(QStringLiteral("stream out of step"));
}

void TerminalSimulator::handle(const Apdu& apdu) {
    if (isResponse(apdu))
        handleAnswer(apdu);
    else
        handleCommand(apdu);
}

void TerminalSimulator::handleAnswer(const Apdu& apdu) {
    if (_awaitingAnswers.isEmpty()) {
        emit traffic(QStringLiteral("answer without a message, ignored"));
        return;
    }
    // Stopped for any answer, even a negative one; pump() starts it again with the next message
    // that needs an answer.
    _answerTimer.stop();
    // Answers do not say which message they belong to, so the oldest open one is taken. It leaves
    // the list before the call, because the callback may itself change the queues.
    const std::function<void(bool)> onAnswer = _awaitingAnswers.takeFirst();
    // Instruction byte 00 counts as positive and everything else as a refusal, whatever the class
    // byte.
    onAnswer(apdu.instrByte == 0x00);
    pump();
}

bool TerminalSimulator::passwordMatches(const Apdu& apdu) const {
    // Compared in its encoded form. Data shorter than three bytes cannot match, so a command
    // without a password is refused too.
    const QByteArray expected =
        encodeBcd(_options.password.toULongLong(), int(passwordBytes)).value_or(QByteArray());
    return apdu.data.left(passwordBytes) == expected;
}

void TerminalSimulator::handleCommand(const Apdu& apdu) {
    // Passwords are checked here before any handler runs, so the handlers may skip those three
    // bytes unchecked. 06 01 is missing on purpose: its data starts directly with the fields.
    switch (apdu.code()) {
    case 0x0600:
    case 0x0620:
    case 0x0630:
    case 0x0631:
    case 0x0650:
        if (!passwordMatches(apdu)) {
            respond(0x84, errorWrongPassword);
            return;
        }
        break;
    case 0x0501:
        // The password is optional here: only data long enough to hold one is compared.
        if (apdu.data.size() >= passwordBytes && !passwordMatches(apdu)) {
            respond(0x84, errorWrongPassword);
            return;
        }
        break;
    default:
        break;
    }
    switch (apdu.code()) {
    case 0x0600:
        registration(apdu);
        return;
    case 0x0601:
        authorization(apdu, TransactionKind::Payment);
        return;
    case 0x0631:
        authorization(apdu, TransactionKind::Refund);
        return;
    case 0x0630:
        reversal(apdu);
        return;
    case 0x0620:
        repeatReceipt(apdu);
        return;
    case 0x0650:
        endOfDay();
        return;
    case 0x0501:
        statusEnquiry(apdu);
        return;
    case 0x0602:
        // Only confirmed; the settings of the last registration stay in force.
        respond(0x80, 0x00);
        return;
    case 0x06B0:
        abortFromEcr();
        return;
    default:
        respond(0x84, errorNotPossible);
        return;
    }
}

void TerminalSimulator::registration(const Apdu& apdu) {
    // The data is laid out as password (bytes 0 to 2), configuration byte (3), currency (4 and 5)
    // and fields from 6 on. A missing configuration byte counts as 0, which switches everything
    // off.
    const quint8 config = apdu.data.size() > passwordBytes ? quint8(apdu.data[passwordBytes]) : 0;
    std::optional<CurrencyCode> currency;
    if (apdu.data.size() >= passwordBytes + 3)
        currency = CurrencyCode::fromBcd(QByteArrayView(apdu.data).sliced(passwordBytes + 1, 2));
    bool textBlocks = false;
    const QList<BmpField> fields = commandFields(apdu, passwordBytes + 3);
    if (const BmpField* tlvField = findField(fields, bmp::tlv)) {
        const std::optional<QList<TlvObject>> tlv = bmp_value::tlv(tlvField->value);
        if (tlv) {
            // Tag 26 lists the commands the cash register accepts. One entry 0A with the value 06
            // D3 is enough to get receipts as text blocks, wherever it stands in the list.
            const TlvObject* permitted = findTlv(*tlv, 0x26);
            if (permitted)
                for (const TlvObject& command : permitted->children)
                    textBlocks =
                        textBlocks || (command.tag == 0x0A && command.value == QByteArrayLiteral("\x06\xD3"));
        }
    }
    // Bit 80 gates both receipt bits: 86 turns on payment and administration receipts, 06 neither.
    // Bit 08, the intermediate statuses, works without it.
    const bool printCommands = config & 0x80;
    _receiptsByEcr = printCommands && (config & 0x02);
    _adminReceiptsByEcr = printCommands && (config & 0x04);
    _intermediateStatus = config & 0x08;
    // All four settings are overwritten by each registration, so leaving something out turns it
    // off again.
    _textBlocks = textBlocks;
    respond(0x80, 0x00);
    queue(registrationCompletion(_options.terminalId, currency));
}

void TerminalSimulator::authorization(const Apdu& apdu, TransactionKind kind) {
    // A refund carries the password before its fields, a payment does not, hence the different
    // start.
    const QList<BmpField> fields = commandFields(apdu, kind == TransactionKind::Refund ? passwordBytes : 0);
    Transaction transaction;
    transaction.kind = kind;
    // A missing or unreadable amount becomes 0 and the command still runs.
    if (const BmpField* amount = findField(fields, bmp::amount))
        transaction.cents = bmp_value::number(amount->value).value_or(0);
    if (const BmpField* currency = findField(fields, bmp::currency))
        transaction.currency = CurrencyCode::fromBcd(currency->value);
    // The response is queued before anything else, as the cash register expects it ahead of the
    // messages.
    respond(0x80, 0x00);
    if (_intermediateStatus && _options.intermediateFlood > 0) {
        // All in one write; the cash register's answers are taken as they come.
        QByteArray flood;
        for (int i = 0; i < _options.intermediateFlood; ++i)
            flood += intermediate(statusInsertCard);
        // The flood is one queue entry but draws one answer per message. The count tells pump()
        // how many to expect; with too few, later answers would be credited to the wrong messages.
        _outbox.append(Outgoing{flood, false, [](bool) {}, _options.intermediateFlood});
        schedulePump();
    }
    if (_intermediateStatus)
        queue(intermediate(statusInsertCard));
    // From here until it is taken out again, the transaction can be aborted by the cash register.
    _pending = transaction;
    // In this mode no card ever arrives: the timer repeats the status if statuses were asked for,
    // and otherwise there is silence. Only an abort or the loss of the line ends the wait.
    if (_options.intermediateEvery.count() > 0) {
        if (_intermediateStatus)
            _everyTimer.start(_options.intermediateEvery);
        return;
    }
    if (_options.waitForCard)
        return;
    // Without a delay the transaction finishes within this call, so a later abort finds nothing
    // pending.
    if (_options.cardDelay.count() > 0)
        _cardTimer.start(_options.cardDelay);
    else
        finishCardTransaction();
}

void TerminalSimulator::finishCardTransaction() {
    // Needs a pending transaction. Taking it out first means that an abort arriving from now on is
    // refused, though messages may still be waiting to be sent.
    Transaction transaction = *std::exchange(_pending, std::nullopt);
    numberTransaction(transaction);
    if (_intermediateStatus)
        queue(intermediate(statusPleaseWait));
    // Ends with a status and an abort but no receipts. The numbers are used up all the same, and
    // _last keeps the transaction before.
    if (_options.abortCode) {
        transaction.resultCode = *_options.abortCode;
        queueStatus(transaction, [](bool) {});
        queue(terminalAbort(*_options.abortCode, _options.abortText, _options.charset));
        return;
    }
    if (_options.declineCode) {
        transaction.resultCode = *_options.declineCode;
        transaction.additionalText = _options.declineText;
        if (_options.receiptsBeforeStatus)
            queueReceipts(transaction, true);
        // A decline is never booked, but once its status is accepted it becomes the last
        // transaction, so Repeat Receipt sends it again.
        queueStatus(transaction, [this, transaction](bool positive) {
            if (positive)
                _last = transaction;
        });
        if (!_options.receiptsBeforeStatus)
            queueReceipts(transaction, true);
        if (!queueSecondStatus(transaction))
            queue(terminalAbort(*_options.declineCode, QString(), _options.charset));
        return;
    }
    if (_options.receiptsBeforeStatus)
        queueReceipts(transaction, true);
    // Receipts and completion are queued right away, but booking waits for the answer to the
    // status. If that is negative, queueStatus() discards whatever is still queued.
    queueStatus(transaction, [this, transaction](bool positive) {
        if (positive)
            book(transaction);
    });
    if (!_options.receiptsBeforeStatus)
        queueReceipts(transaction, true);
    if (!queueSecondStatus(transaction))
        queue(completion());
}

// Reports whether it has queued the final message itself; on false the caller has to do so,
// otherwise the command would end twice or not at all.
bool TerminalSimulator::queueSecondStatus(const Transaction& first) {
    if (!_options.secondStatus)
        return false;
    Transaction second = first;
    second.resultCode = *_options.secondStatus;
    second.additionalText = second.resultCode == 0x00 ? QString() : _options.declineText;
    // The second status gets numbers of its own. If both report 00 and both are accepted, two
    // transactions are booked for one command.
    numberTransaction(second);
    queueStatus(second, [this, second](bool positive) {
        if (positive && second.resultCode == 0x00)
            book(second);
    });
    queue(second.resultCode == 0x00 ? completion()
                                    : terminalAbort(second.resultCode, QString(), _options.charset));
    return true;
}

void TerminalSimulator::reversal(const Apdu& apdu) {
    const QList<BmpField> fields = commandFields(apdu, passwordBytes);
    std::optional<int> receipt;
    // Without a receipt number this stays empty, and an empty optional equals no number below, so
    // the search finds nothing.
    if (const BmpField* number = findField(fields, bmp::receiptNumber))
        receipt = bmp_value::smallNumber(number->value);
    // With an amount, only a payment of that amount under the receipt number is reversed.
    std::optional<qint64> cents;
    if (const BmpField* amount = findField(fields, bmp::amount))
        cents = bmp_value::number(amount->value).value_or(-1);
    respond(0x80, 0x00);
    qsizetype found = -1;
    // Looks only at the current batch, since payments before the last accepted end of day can no
    // longer be reversed. The search does not stop at a hit, so of several matches the newest
    // counts.
    for (qsizetype i = _batchStart; i < _booked.size(); ++i)
        if (_booked[i].kind == TransactionKind::Payment && receipt == _booked[i].receiptNumber &&
            (!cents || *cents == _booked[i].cents))
            found = i;
    // No match ends with B5, a payment that was reversed before with B4. Neither uses up any
    // numbers.
    if (found < 0 || _booked[found].reversed) {
        queue(terminalAbort(found < 0 ? resultReversalNotPossible : resultAlreadyReversed, QString(),
                            _options.charset));
        return;
    }
    Transaction transaction;
    transaction.kind = TransactionKind::Reversal;
    transaction.cents = _booked[found].cents;
    transaction.currency = _booked[found].currency;
    transaction.originalTrace = _booked[found].trace;
    numberTransaction(transaction);
    const int original = _booked[found].receiptNumber;
    if (_options.receiptsBeforeStatus)
        queueReceipts(transaction, true);
    queueStatus(transaction, [this, transaction, original](bool positive) {
        if (!positive)
            return;
        // Marked only once the status is accepted, so a refused reversal leaves the payment open
        // for another try.
        for (Transaction& booked : _booked)
            if (booked.kind == TransactionKind::Payment && booked.receiptNumber == original)
                booked.reversed = true;
        // Comes after the loop, because booking appends to the list the loop walks through.
        book(transaction);
    });
    if (!_options.receiptsBeforeStatus)
        queueReceipts(transaction, true);
    queue(completion());
}

void TerminalSimulator::repeatReceipt(const Apdu& apdu) {
    // Bit 01 asks for the status information, bit 02 suppresses the receipts. So 0 gives receipts
    // only, 1 both, 2 just the completion and 3 the status alone.
    quint8 service = 0;
    const QList<BmpField> fields = commandFields(apdu, passwordBytes);
    if (const BmpField* field = findField(fields, bmp::serviceByte))
        service = bmp_value::byte(field->value).value_or(0);
    respond(0x80, 0x00);
    if ((service & 0x01) && _options.repeatReceiptEndOfDay) {
        // Totals of the batch as it stands. The batch stays open here, unlike in endOfDay(),
        // though a trace number is used up.
        const Transaction totals = endOfDayTotals();
        queue(statusInformation(totals, _card, _options.terminalId, _options.charset));
        if (!(service & 0x02))
            queueAdministrationReceipt(totals);
        queue(completion());
        return;
    }
    if ((service & 0x01) && _options.repeatReceiptForeign) {
        // A transaction made up for this answer: it takes fresh numbers but is neither booked nor
        // kept as the last one. It is sent with plain queue(), so refusing its status has no
        // consequences.
        Transaction keyed;
        keyed.cents = *_options.repeatReceiptForeign;
        numberTransaction(keyed);
        queue(statusInformation(keyed, _card, _options.terminalId, _options.charset, _options.statusShape));
        if (!(service & 0x02))
            queueReceipts(keyed, true);
        queue(completion());
        return;
    }
    // Until a status has been accepted there is nothing to repeat, and the command ends with an
    // abort after its positive response.
    if (!_last) {
        queue(terminalAbort(errorNotPossible, QString(), _options.charset));
        return;
    }
    if (service & 0x01)
        queue(statusInformation(*_last, _card, _options.terminalId, _options.charset, _options.statusShape));
    if (!(service & 0x02))
        queueReceipts(*_last, true);
    queue(completion());
}

void TerminalSimulator::endOfDay() {
    respond(0x80, 0x00);
    const Transaction totals = endOfDayTotals();
    // Closing the batch only moves its start behind everything booked so far; the list keeps the
    // old entries. A refused status leaves the batch as it was.
    queueStatus(totals, [this](bool positive) {
        if (positive)
            _batchStart = _booked.size();
    });
    queueAdministrationReceipt(totals);
    queue(completion());
}

Transaction TerminalSimulator::endOfDayTotals() {
    Transaction totals;
    totals.kind = TransactionKind::EndOfDay;
    // Counts payments that were not reversed and leaves out refunds and reversals. Payments of
    // 1000 and 2500 cents with the second reversed give a total of 1000 and a count of 1.
    for (qsizetype i = _batchStart; i < _booked.size(); ++i) {
        const Transaction& booked = _booked[i];
        if (booked.kind == TransactionKind::Payment && !booked.reversed) {
            totals.cents += booked.cents;
            ++totals.totalsCount;
        }
    }
    totals.trace = _nextTrace++;
    // An end of day takes no receipt number of its own; this is the last one issued and ends the
    // receipt range.
    totals.receiptNumber = _nextReceipt - 1;
    totals.when = QDateTime::currentDateTime();
    return totals;
}

void TerminalSimulator::queueAdministrationReceipt(const Transaction& totals) {
    if (_adminReceiptsByEcr && !_options.noReceipts) {
        const QStringList lines =
            receiptLines(totals, receipt_type::administration, _card, _options.terminalId);
        // Text blocks are used only if the registration permitted them and the options do not
        // force single lines. Single lines are separate messages, each normally waiting for its
        // own answer.
        if (_options.lineReceipts || !_textBlocks) {
            for (const QByteArray& line : printLines(lines, _options.charset))
                queue(line);
        } else {
            queue(textBlock(lines, receipt_type::administration, _options.charset));
        }
    }
}

QByteArray TerminalSimulator::intermediate(quint8 status) const {
    return intermediateStatus(status, _options.intermediateTimeoutMinutes);
}

void TerminalSimulator::statusEnquiry(const Apdu&) {
    respond(0x80, 0x00);
    queue(statusEnquiryCompletion(QStringLiteral("VN-SIM 1.0"), 0x00));
}

void TerminalSimulator::abortFromEcr() {
    // No response at all, so the cash register runs into its own time-out; the transaction goes
    // on.
    if (_options.ignoreAbort)
        return;
    // Responses to an abort are placed ahead of waiting messages, since the cash register may be
    // waiting for them in the middle of a transaction.
    if (!_pending || _options.refuseAbort) {
        respond(0x84, errorNotPossible, true);
        return;
    }
    _cardTimer.stop();
    if (_options.abortWithoutEnd) {
        // Taken, and then nothing but intermediate statuses, if any.
        _pending.reset();
        respond(0x80, 0x00, true);
        return;
    }
    _everyTimer.stop();
    // What was queued for the card transaction but not sent yet is dropped.
    _outbox.removeIf([](const Outgoing& item) { return !item.response; });
    respond(0x80, 0x00, true);
    Transaction transaction = *std::exchange(_pending, std::nullopt);
    numberTransaction(transaction);
    transaction.resultCode = resultAborted;
    // The callback does nothing, so an aborted transaction is neither booked nor remembered as the
    // last one.
    queueStatus(transaction, [](bool) {});
    queue(terminalAbort(resultAborted, QStringLiteral("Abbruch durch externes Kommando!"), _options.charset));
}

void TerminalSimulator::queueReceipts(const Transaction& transaction, bool withMerchant) {
    if (_options.noReceipts || !_receiptsByEcr)
        return;
    QList<quint8> types{receipt_type::customer};
    if (withMerchant)
        types.append(receipt_type::merchant);
    for (const quint8 type : types) {
        // Built anew for each type, so the filler lines are added to the customer and the merchant
        // receipt alike.
        QStringList lines = receiptLines(transaction, type, _card, _options.terminalId);
        for (int i = 1; i <= _options.extraReceiptLines; ++i)
            lines << QStringLiteral("Zeile %1 ........................").arg(i, 4, 10, QLatin1Char('0'));
        if (_options.lineReceipts || !_textBlocks) {
            for (const QByteArray& line : printLines(lines, _options.charset))
                queue(line);
        } else {
            queue(textBlock(lines, type, _options.charset));
        }
    }
}

void TerminalSimulator::queueStatus(const Transaction& transaction, std::function<void(bool)> onAnswer) {
    // A refused status information is not booked; the terminal reverses and ends the command.
    queue(statusInformation(transaction, _card, _options.terminalId, _options.charset, _options.statusShape),
          [this, onAnswer = std::move(onAnswer)](bool positive) {
              onAnswer(positive);
              // When messages go out without waiting, the rest of the command may be gone already,
              // so a refusal then has no further effect.
              if (positive || _options.noAckWait)
                  return;
              emit traffic(QStringLiteral("status information refused: reversed"));
              // Must come before the abort is queued, or the abort would be cleared with the rest.
              _outbox.clear();
              queue(terminalAbort(resultAborted, QString(), _options.charset));
          });
}

void TerminalSimulator::respond(quint8 ccrc, quint8 aprc, bool first) {
    Outgoing item{makeApdu(ccrc, aprc, QByteArray()), true, nullptr};
    if (first) {
        // Goes behind responses already at the head, so they keep the order of their commands, but
        // before the first message: with R1, M1, M2 waiting, R2 makes it R1, R2, M1, M2.
        qsizetype at = 0;
        while (at < _outbox.size() && _outbox[at].response)
            ++at;
        _outbox.insert(at, std::move(item));
    } else {
        _outbox.append(std::move(item));
    }
    schedulePump();
}

void TerminalSimulator::queue(QByteArray bytes, std::function<void(bool)> onAnswer) {
    _outbox.append(Outgoing{std::move(bytes), false, std::move(onAnswer)});
    schedulePump();
}

// Sending starts from the event loop, so that all that one command queues is there first and
// can go in one write when messages are to be joined.
void TerminalSimulator::schedulePump() {
    // One timer is enough however many messages are queued before it fires.
    if (_pumpScheduled)
        return;
    _pumpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _pumpScheduled = false;
        pump();
    });
}

void TerminalSimulator::pump() {
    // Called after each event that might unblock sending, so it returns quietly when something
    // still stands in the way; the end of that obstacle calls it again.
    if (!lineUp() || _writing || _delayTimer.isActive() || _outbox.isEmpty())
        return;
    const auto mayGo = [this] {
        // Looks at the head of the queue, so the queue must not be empty. Responses never wait for
        // an answer, messages do unless waiting is switched off.
        return _options.noAckWait || _awaitingAnswers.isEmpty() || _outbox.first().response;
    };
    if (!mayGo())
        return;
    // The delay applies to each write, not each message. The first pass starts the timer, the pass
    // after it sends and uses the flag up.
    if (_options.delay.count() > 0 && !_delayDone) {
        _delayTimer.start(_options.delay);
        return;
    }
    _delayDone = false;
    QByteArray bytes;
    // Joined messages still obey the answer rule: a response and the status after it share one
    // write, but the status then awaits its answer and ends the loop. Only without waiting can the
    // whole queue go at once.
    do {
        // With dropAfter 3, three messages go out and the connection drops when a fourth is due.
        // What was collected for this write is sent first.
        if (_options.dropAfter > 0 && _sent >= _options.dropAfter) {
            if (!bytes.isEmpty())
                write(bytes);
            dropConnection(QStringLiteral("dropped after %1 messages").arg(_sent));
            return;
        }
        Outgoing item = _outbox.takeFirst();
        emit traffic(QStringLiteral("PT -> ECR ") + describe(item.bytes));
        bytes += item.bytes;
        ++_sent;
        if (!item.response) {
            // One entry per answer to come, in the order of sending, because handleAnswer()
            // matches by position alone. Responses get none, as nobody answers them.
            _awaitingAnswers.append(item.onAnswer ? item.onAnswer : [](bool) {});
            for (int i = 1; i < item.answers; ++i)
                _awaitingAnswers.append([](bool) {});
            // Started again by each message, so the time runs from the latest one sent.
            if (!_options.noAckWait)
                _answerTimer.start(_options.ackTimeout);
        }
    } while (_options.coalesceMessages && !_outbox.isEmpty() && mayGo());
    write(bytes);
}

void TerminalSimulator::write(const QByteArray& bytes) {
    if (_pty) {
        // Each message in a frame of its own; the transport sends them one after another, each
        // after the ACK of the one before.
        if (_serialDead || !_serial)
            return;
        ApduReader reader;
        // The bytes may hold several joined messages, but the transport frames one APDU at a time,
        // so they are taken apart again.
        for (const Apdu& apdu : reader.feed(bytes).apdus)
            _serial->send(encodeApdu(apdu).value_or(QByteArray()));
        pump();
        return;
    }
    if (!_socket)
        return;
    if (!_options.splitMessages || bytes.size() < 3) {
        _socket->write(bytes);
        _socket->flush();
        // After a response the next message may go at once, and no answer will come to trigger it,
        // so the queue is looked at again here.
        pump();
        return;
    }
    // Three writes with pauses between, so the cash register reads the pieces one by one.
    const QList<QByteArray> pieces{bytes.left(1), bytes.mid(1, bytes.size() / 2),
                                   bytes.mid(1 + bytes.size() / 2)};
    // Keeps pump() from putting another message between the pieces; the last piece lifts it.
    _writing = true;
    const QPointer<QTcpSocket> socket = _socket;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QTimer::singleShot(splitPause * i, this,
                           [this, socket, piece = pieces[i], last = i + 1 == pieces.size()] {
                               // The connection may have ended or been replaced during a pause,
                               // and the rest must not reach the new one. _writing needs no reset
                               // here, since clearTransactionState() has done that.
                               if (!socket || socket != _socket)
                                   return;
                               socket->write(piece);
                               socket->flush();
                               if (last) {
                                   _writing = false;
                                   pump();
                               }
                           });
    }
}

void TerminalSimulator::dropConnection(const QString& why) {
    // A serial line has no connection to close, so it falls silent for serialDeadTime. The
    // pseudo-terminal and its symlink stay, and the cash register can keep the port open.
    if (_pty) {
        if (_serialDead)
            return;
        emit traffic(QStringLiteral("serial line goes dead: ") + why);
        _serialDead = true;
        // A new transport takes over, so frames left half received or unacknowledged do not carry
        // on when the line comes back.
        resetSerialTransport();
        clearTransactionState();
        _deadTimer.start(_options.serialDeadTime);
        emit connectionClosed();
        return;
    }
    if (!_socket)
        return;
    emit traffic(QStringLiteral("closing the connection: ") + why);
    QTcpSocket* socket = _socket;
    // Cleared and detached before closing, so the handler for a close by the cash register does
    // not run too and connectionClosed is emitted once.
    _socket = nullptr;
    socket->disconnect(this);
    socket->flush();
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket may have reached this state before the connect above, and its signal would then
    // never come. Asking twice for deletion does no harm.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    clearTransactionState();
    emit connectionClosed();
}

void TerminalSimulator::clearTransactionState() {
    // Whatever was not acknowledged is not booked: the terminal reverses it.
    _outbox.clear();
    // The callbacks are discarded without being called, neither as accepted nor as refused.
    _awaitingAnswers.clear();
    _pending.reset();
    _delayTimer.stop();
    _answerTimer.stop();
    _cardTimer.stop();
    _everyTimer.stop();
    _delayDone = false;
    // Pieces of a split write still to come are dropped with their connection, so the last one can
    // no longer reset this and sending would stay blocked.
    _writing = false;
}

// Called as soon as a transaction is decided, not when it is booked, so declined, aborted and
// refused ones leave gaps in the booked numbers.
void TerminalSimulator::numberTransaction(Transaction& transaction) {
    transaction.trace = _nextTrace++;
    transaction.receiptNumber = _nextReceipt;
    // Receipt numbers have four digits and start over at 1: 9998 is followed by 9999, and 9999 %
    // 9999 + 1 is 1. Trace and turnover numbers just count up.
    _nextReceipt = _nextReceipt % 9999 + 1;
    transaction.turnoverNumber = _nextTurnover++;
    transaction.when = QDateTime::currentDateTime();
}

void TerminalSimulator::book(const Transaction& transaction) {
    _booked.append(transaction);
    // Both lists of record are updated before the signals go out, so a slot already sees the new
    // booking. Reversals and refunds come through here as well and become the last transaction.
    _last = transaction;
    emit traffic(QStringLiteral("booked receipt %1").arg(transaction.receiptNumber));
    emit transactionBooked(transaction);
}

} // namespace vn_zvt::simulator
