#pragma once

// Puts the terminal's print messages together into receipts. A text block 06 D3 is one whole
// receipt; print lines 06 D1 make a receipt up to the line whose attribute marks the last one
// (1xxx xxxx other than 80 and FF).
//
// Which receipt is which: a text block names its type in TLV 1F07 (01 merchant, 02 customer,
// 03 administration), and some terminals put the same TLV behind each print line. Where the
// terminal names no type, the order tells it: after a payment-type command the customer receipt
// comes first and the merchant receipt second; after an administration command (end of day) every
// receipt is an administration receipt.

#include "vn_zvt/print_messages.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vn_zvt {

enum class ReceiptKind {
    Customer,
    Merchant,
    Administration,
};

struct Receipt {
    ReceiptKind kind = ReceiptKind::Customer;
    QStringList lines;
    bool kindNamedByTerminal = false; // false: the kind follows from the order

    // The lines joined with '\n'.
    QString text() const { return lines.join(u'\n'); }
};

class ReceiptCollector final {
public:
    // `administration`: the running command makes administration receipts (end of day).
    explicit ReceiptCollector(bool administration = false)
        : _administration(administration) {}

    void addLine(const PrintLine& line);
    void addBlock(const PrintTextBlock& block);
    // Lines printed since the last receipt ended become a receipt of their own (a terminal that
    // stops without marking its last line).
    void flush();

    const QList<Receipt>& receipts() const { return _receipts; }

private:
    void close(QStringList lines, std::optional<quint8> namedType);

    bool _administration;
    QStringList _openLines;
    std::optional<quint8> _openType;
    int _unnamedCount = 0;
    QList<Receipt> _receipts;
};

} // namespace vn_zvt
