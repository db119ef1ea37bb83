/*
 * Draws a long list of transactions while keeping tile widgets only for the rows in or near the
 * viewport. Row positions are computed from rowStride() and the scroll value, without a layout.
 * _layoutTiles() is the one place that creates and positions tiles, and it runs after new data,
 * scrolling, resizing and showing. _tiles maps row index to tile, so setTransactions() must re-key
 * it before anything lays out rows from the new list. Dividers are painted, not widgets.
 */
#include "ui/pages/dashboard_transaction_list.h"

#include "ui/theming.h"
#include "ui/widgets/transaction_list_tile.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vn_vedavodo {

DashboardTransactionList::DashboardTransactionList(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    verticalScrollBar()->setSingleStep(rowStride() / 3);
}

// The distance from the top of one row to the next; all position arithmetic here builds on it.
int DashboardTransactionList::rowStride() {
    return TransactionListTileWidget::tileHeight + dividerHeight;
}

// Null means that the row has no tile at present, not that the transaction is missing.
TransactionListTileWidget* DashboardTransactionList::tileAt(qsizetype index) const {
    const auto it = _tiles.find(index);
    return it == _tiles.end() ? nullptr : it->second;
}

void DashboardTransactionList::setTransactions(QList<Transaction> transactions, TransactionLineFormat format,
                                               Cancellable cancellable) {
    _transactions = std::move(transactions);
    _format = format;
    _cancellable = std::move(cancellable);
    // Each line moves with its transaction (a new one at the top shifts all others down); a line
    // whose transaction is gone, or now out of reach, goes.
    QHash<QString, TransactionListTileWidget*> byId;
    for (const auto& [index, tile] : _tiles)
        byId.insert(tile->transaction().transactionId, tile);
    std::map<qsizetype, TransactionListTileWidget*> moved;
    for (qsizetype index = 0; index < _transactions.size() && !byId.isEmpty(); ++index) {
        const Transaction& transaction = _transactions.at(index);
        // Takes the tile out of the hash, so what is left after the loop belongs to no transaction
        // in the list. With one new entry at the top, the tile of row 0 is found at index 1 and
        // stored there.
        TransactionListTileWidget* tile = byId.take(transaction.transactionId);
        if (!tile)
            continue;
        tile->setTransaction(transaction, _format);
        _setCancellable(*tile);
        moved.emplace(index, tile);
    }
    for (TransactionListTileWidget* tile : std::as_const(byId))
        delete tile;
    // Must precede the range update: setRange() can change the scroll value, which calls
    // scrollContentsBy() and so _layoutTiles() with the tiles as they are then.
    _tiles = std::move(moved);
    _updateScrollRange();
    _layoutTiles();
    viewport()->update();
}

void DashboardTransactionList::_setCancellable(TransactionListTileWidget& tile) const {
    tile.setCancellable(_cancellable && _cancellable(tile.transaction().transactionId));
}

// The tiles are placed anew instead of being shifted by the given distance, as rows may enter or
// leave the kept range.
void DashboardTransactionList::scrollContentsBy(int, int) {
    _layoutTiles();
    viewport()->update();
}

void DashboardTransactionList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _updateScrollRange();
    _layoutTiles();
}

bool DashboardTransactionList::viewportEvent(QEvent* event) {
    // The first show lays the lines out for the real viewport size.
    if (event->type() == QEvent::Show)
        _layoutTiles();
    return QAbstractScrollArea::viewportEvent(event);
}

void DashboardTransactionList::paintEvent(QPaintEvent*) {
    // The dividers between the entries that are in view.
    QPainter painter(viewport());
    const int offset = verticalScrollBar()->value();
    const int height = viewport()->height();
    const qsizetype first = std::max<qsizetype>(0, offset / rowStride());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(app_colors::greyBlue));
    // Stops before the last entry, which has no divider below it.
    for (qsizetype index = first; index + 1 < _transactions.size(); ++index) {
        const int y = static_cast<int>(index * rowStride()) + TransactionListTileWidget::tileHeight - offset;
        if (y >= height)
            break;
        painter.drawRect(0, y, viewport()->width(), dividerHeight);
    }
}

void DashboardTransactionList::_updateScrollRange() {
    const qsizetype count = _transactions.size();
    // The last row has no divider, so three rows need three strides less one divider height.
    // Content that fits the viewport gives a range of 0 to 0.
    const qsizetype contentHeight = count == 0 ? 0 : count * rowStride() - dividerHeight;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, static_cast<int>(std::max<qsizetype>(0, contentHeight - viewport()->height())));
}

void DashboardTransactionList::_layoutTiles() {
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const qsizetype count = _transactions.size();
    qsizetype first = 0;
    // With an empty list, first 0 and last -1 make the removal loop delete each tile and the
    // creation loop do nothing.
    qsizetype last = -1; // inclusive
    if (count > 0) {
        // The range reaches cacheExtent pixels beyond the viewport on both sides, and clamping
        // keeps it within the list.
        first = std::clamp<qsizetype>((offset - cacheExtent) / rowStride(), 0, count - 1);
        last = std::clamp<qsizetype>((offset + height + cacheExtent) / rowStride(), 0, count - 1);
    }

    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (it->first < first || it->first > last) {
            delete it->second;
            it = _tiles.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype index = first; index <= last; ++index) {
        // The lookup adds a null entry for a row without a tile, and the reference lets the new
        // tile be stored in it directly.
        TransactionListTileWidget*& tile = _tiles[index];
        if (!tile) {
            tile = new TransactionListTileWidget(_transactions.at(index), _format, viewport());
            connect(tile, &TransactionListTileWidget::cancelRequested, this,
                    &DashboardTransactionList::cancelRequested);
            _setCancellable(*tile);
            // A child widget added to a parent that is already visible stays hidden until it is
            // shown.
            tile->show();
        }
        tile->setGeometry(0, static_cast<int>(index * rowStride()) - offset, width,
                          TransactionListTileWidget::tileHeight);
    }
}

} // namespace vn_vedavodo
