/*
 * Feeds one fuzz input to the request and record readers and checks conditions that must hold
 * whatever the bytes are. Raw HTTP input is first cut into a PosHttpRequest and then answered with
 * fixed handlers, while JSON and basket inputs go straight to their readers. Broken conditions go
 * to require(); results without a condition are computed only so that a crash on the way shows up.
 * The functions keep no state of their own between inputs, but silenceLog() changes the message
 * handler of the whole process.
 */
#include "fuzz_entries.h"

#include "core/entities/cash_guard_device.h"
#include "core/entities/ec_terminal.h"
#include "core/entities/transaction.h"
#include "core/entities/transaction_records.h"
#include "core/services/customer_display_service.h"
#include "rodezer_ododod/request_payloads/update_basket_payload.h"
#include "vn_json/vn_json_impl.h"

#include "fuzz_require.h"

#include <QtGlobal>

namespace vn_fuzz {

namespace {

// Depends on nothing but the request, so the same input gives the same answer on replay.
vn_vedavodo::TransactionStartResponse fixedStartAnswer(const vn_vedavodo::TransactionStartRequest& request) {
    return vn_vedavodo::TransactionStartResponse(request.id, vn_vedavodo::TransactionStartStatus::success,
                                                 QString());
}

vn_vedavodo::TransactionStatusResponse
fixedStatusAnswer(const vn_vedavodo::TransactionStatusRequest& request) {
    return vn_vedavodo::TransactionStatusResponse::pending(request);
}

} // namespace

vn_vedavodo::PosHttpRequest posHttpRequestFromBytes(const QByteArray& bytes) {
    vn_vedavodo::PosHttpRequest request;
    // The head ends at the first empty line. For "POST /a HTTP/1.1\r\n\r\nxy" headEnd is 16 and
    // bodyStart 20, which leaves "xy" as the body.
    qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    qsizetype bodyStart = headEnd + 4;
    if (headEnd < 0) {
        // Bare line feeds are tried only if no CRLF empty line occurs anywhere in the input.
        headEnd = bytes.indexOf("\n\n");
        bodyStart = headEnd + 2;
    }
    // Without an empty line the whole input is head and the body stays empty.
    if (headEnd < 0) {
        headEnd = bytes.size();
        bodyStart = bytes.size();
    }
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    // value() gives an empty array for a missing part, so a short or empty request line needs no
    // check of its own. Trimming removes the carriage return that splitting at the line feed
    // leaves behind.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0).toUpper();
    request.target = requestLine.value(1);
    const qsizetype query = request.target.indexOf('?');
    // The target keeps its query and only the path loses it: "/a/b?x=1" gives the path "/a/b".
    request.encodedPath = query < 0 ? request.target : request.target.left(query);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon (-1) and lines with an empty name (0).
        if (colon <= 0 || line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        // A number that does not parse or overflows leaves the field as it was; with several valid
        // headers the last one wins.
        if (ok)
            request.contentLength = length;
    }
    request.body = bytes.mid(bodyStart);
    return request;
}

void fuzzPosRequest(const QByteArray& bytes) {
    const vn_vedavodo::PosRequestHandlers handlers{
        fixedStartAnswer,
        fixedStatusAnswer,
        [](const QByteArray& body) {
            return vn_vedavodo::readCustomerDisplayBasketPush(body).httpStatus() == 200;
        },
        {}};
    const vn_vedavodo::PosHttpRequest request = posHttpRequestFromBytes(bytes);
    const vn_vedavodo::PosHttpAnswer answer = vn_vedavodo::answerPosRequest(request, handlers);
    // Only the two POS methods on a two-segment path are ever accepted.
    if (answer.accepted) {
        require(request.method == "POST" || request.method == "OPTIONS", "accepted another method");
        require(vn_vedavodo::pathSegments(request.encodedPath).size() == 2, "accepted another path shape");
    }
}

void fuzzJsonReaders(const QByteArray& bytes) {
    const vn_json::Json json = vn_vedavodo::requestBodyToJson(bytes);
    require(json.is_object(), "request body reader gave something else than an object");

    // Every key goes through every typed reader, whatever its value's type, so mismatched types
    // are exercised as well.
    for (const auto& [key, value] : json.items()) {
        (void)value;
        vn_json::boolFromJson(json, key);
        vn_json::intFromJson(json, key);
        vn_json::intOrNullFromJson(json, key);
        vn_json::doubleFromJson(json, key);
        vn_json::stringFromJson(json, key);
        vn_json::dateTimeFromJson(json, key, QDateTime());
    }

    const vn_vedavodo::TransactionStartRequest start(json);
    // Compares the second reading with the first, not with the input, so values the reader drops
    // or normalises do not count as a failure.
    require(vn_vedavodo::TransactionStartRequest(start.toJson()) == start, "start request round trip");
    (void)start.valid();
    (void)start.toString();

    const vn_vedavodo::TransactionStatusRequest status(json, QStringLiteral("T1"));
    // The terminal id is a separate constructor argument, so the second reading gets it from the
    // first record.
    require(vn_vedavodo::TransactionStatusRequest(status.toJson(), status.terminalId) == status,
            "status request round trip");
    (void)status.valid();

    const vn_vedavodo::TransactionStatusResponse response(json);
    const vn_vedavodo::TransactionStatusResponse responseAgain(response.toJson());
    require(responseAgain.status == response.status &&
                responseAgain.transactionId == response.transactionId &&
                responseAgain.message == response.message && responseAgain.canPrint == response.canPrint,
            "status response round trip");
    (void)vn_json::dumpJson(
        vn_vedavodo::TransactionStatusResponse::withNewStatusRequest(response, status).toJson());

    const vn_vedavodo::EcTerminal terminal(json);
    (void)vn_json::dumpJson(terminal.toJson());
    const vn_vedavodo::CashGuardDevice device(json);
    (void)vn_json::dumpJson(device.toJson());

    const vn_vedavodo::Transaction transaction(json);
    (void)transaction.valid();
    (void)transaction.toString();
    const vn_vedavodo::Transaction transactionAgain(transaction.toJson());
    // For the terminal and the cash guard device only their presence is compared, not their
    // content.
    require(transactionAgain.transactionId == transaction.transactionId &&
                transactionAgain.startRequest == transaction.startRequest &&
                transactionAgain.isPending() == transaction.isPending() &&
                transactionAgain.terminal.has_value() == transaction.terminal.has_value() &&
                transactionAgain.cashGuardDevice.has_value() == transaction.cashGuardDevice.has_value(),
            "transaction round trip");

    const rodezer_ododod::UpdateBasketPayload payload(json);
    (void)payload.valid();
    (void)vn_json::dumpJson(payload.toJson());
}

void fuzzBasketPush(const QByteArray& bytes) {
    const vn_vedavodo::CustomerDisplayBasketPush push = vn_vedavodo::readCustomerDisplayBasketPush(bytes);
    // Only one direction is checked: a message must come without an error text, while a push
    // without a message is not examined further.
    if (push.message) {
        require(push.error.isEmpty(), "accepted push with an error");
        (void)vn_json::dumpJson(push.message->toJson());
    }
}

void silenceLog() {
    // Drops messages of every level; Qt still aborts after a fatal one.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

} // namespace vn_fuzz
