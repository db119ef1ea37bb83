/*
 * Turns decoded print lines and text blocks into a list of receipts; both end in close(), which
 * settles the kind. Lines gather in _openLines, with the last type seen in _openType, until a last
 * line or flush() takes them. A block goes straight to close() and leaves lines that are still
 * open alone.
 */
#include "vn_zvt/receipt_collector.h"

namespace vn_zvt {

namespace {

std::optional<ReceiptKind> kindOf(quint8 type) {
    switch (type) {
    case receipt_type::merchant:
        return ReceiptKind::Merchant;
    case receipt_type::customer:
        return ReceiptKind::Customer;
    case receipt_type::administration:
        return ReceiptKind::Administration;
    default:
        return std::nullopt;
    }
}

} // namespace

void ReceiptCollector::addLine(const PrintLine& line) {
    if (line.receiptType)
        _openType = line.receiptType;
    if (line.lineFeeds) {
        for (int i = 0; i < *line.lineFeeds; ++i)
            _openLines.append(QString());
    } else if (!line.lastLine() || !line.text.isEmpty()) {
        // A last line without text only ends the receipt and adds no blank line.
        _openLines.append(line.text);
    }
    if (line.lastLine()) {
        close(std::exchange(_openLines, {}), std::exchange(_openType, std::nullopt));
    }
}

void ReceiptCollector::addBlock(const PrintTextBlock& block) {
    QStringList lines;
    lines.reserve(block.lines.size());
    for (const PrintTextLine& line : block.lines)
        lines.append(line.text);
    close(std::move(lines), block.receiptType);
}

void ReceiptCollector::flush() {
    if (_openLines.isEmpty())
        return;
    close(std::exchange(_openLines, {}), std::exchange(_openType, std::nullopt));
}

void ReceiptCollector::close(QStringList lines, std::optional<quint8> namedType) {
    Receipt receipt;
    receipt.lines = std::move(lines);
    // A type that kindOf() does not know, such as 04, counts as no type.
    const std::optional<ReceiptKind> named = namedType ? kindOf(*namedType) : std::nullopt;
    if (named) {
        receipt.kind = *named;
        receipt.kindNamedByTerminal = true;
    } else if (_administration) {
        receipt.kind = ReceiptKind::Administration;
    } else {
        // Only receipts without a usable type advance the count: 0 gives Customer, 1 Merchant, 2
        // Customer again.
        receipt.kind = _unnamedCount % 2 == 0 ? ReceiptKind::Customer : ReceiptKind::Merchant;
        ++_unnamedCount;
    }
    _receipts.append(std::move(receipt));
}

} // namespace vn_zvt
