#pragma once

// The JSON records that the POS and the app exchange over the local HTTP interface. They are
// also stored inside every transaction, so their JSON form is a file format as well.

#include "vn_json/vn_json_encodable.h"

#include <QString>

#include <cstdint>

namespace vn_vedavodo {

enum class TransactionType { payment, refund, reprint, unknown };
enum class TransactionStartStatus { success, error };
enum class TransactionStatus { pending, success, cancel, error };

// Exactly "payment", "refund" or "reprint"; anything else is unknown.
TransactionType transactionTypeFromString(const QString& text);
// The member name, as written in JSON: "payment".
QString transactionTypeName(TransactionType type);
// The long text form used in log lines and messages: "TransactionType.payment".
QString transactionTypeLongName(TransactionType type);
QString transactionStartStatusName(TransactionStartStatus status);
QString transactionStatusName(TransactionStatus status);

class TransactionStartRequest final : public vn_json::VnJsonEncodable {
public:
    TransactionStartRequest() = default;
    explicit TransactionStartRequest(const vn_json::Json& json);

    QString id;
    QString terminalId;
    std::int64_t price = 0;
    TransactionType type = TransactionType::unknown;
    std::int64_t cashPoint = 0;
    std::int64_t transactionId = 0;

    [[nodiscard]] bool valid() const;
    [[nodiscard]] vn_json::Json toJson() const override;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TransactionStartRequest&, const TransactionStartRequest&) = default;
};

class TransactionStartResponse final : public vn_json::VnJsonEncodable {
public:
    TransactionStartResponse(QString id, TransactionStartStatus status, QString message = QString());

    QString id;
    TransactionStartStatus status;
    QString message;

    [[nodiscard]] vn_json::Json toJson() const override;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TransactionStartResponse& a, const TransactionStartResponse& b) {
        return a.id == b.id;
    }
};

class TransactionStatusRequest final : public vn_json::VnJsonEncodable {
public:
    // `terminalId` never comes from the body: the caller gives it (the path's device).
    TransactionStatusRequest(const vn_json::Json& json, const QString& terminalId);

    QString id;
    QString terminalId;
    TransactionType type = TransactionType::unknown;
    std::int64_t transactionId = 0;

    [[nodiscard]] bool valid() const;
    [[nodiscard]] vn_json::Json toJson() const override;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TransactionStatusRequest&, const TransactionStatusRequest&) = default;
};

class TransactionStatusResponse final : public vn_json::VnJsonEncodable {
public:
    // Reads a stored or received response; a missing or non-string "status" reads as error.
    explicit TransactionStatusResponse(const vn_json::Json& json);

    static TransactionStatusResponse pending(const TransactionStatusRequest& request);
    static TransactionStatusResponse success(const TransactionStatusRequest& request,
                                             std::int64_t transactionId);
    static TransactionStatusResponse error(const TransactionStatusRequest& request,
                                           std::int64_t transactionId, const QString& message);
    static TransactionStatusResponse withNewStatusRequest(const TransactionStatusResponse& response,
                                                          const TransactionStatusRequest& request);

    QString id;
    TransactionStatus status = TransactionStatus::error;
    std::int64_t transactionId = 0;
    QString message;
    bool kasseDruck = false;
    bool canPrint = true;
    QString drucktext;
    QString drucktext2;
    QString haendlerbeleg;

    [[nodiscard]] vn_json::Json toJson() const override;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TransactionStatusResponse& a, const TransactionStatusResponse& b) {
        return a.id == b.id;
    }

private:
    TransactionStatusResponse() = default;
};

size_t qHash(const TransactionStartRequest& request, size_t seed = 0);
size_t qHash(const TransactionStatusRequest& request, size_t seed = 0);

} // namespace vn_vedavodo
