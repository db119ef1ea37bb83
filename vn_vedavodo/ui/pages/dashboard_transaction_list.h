#pragma once

#include "core/entities/transaction.h"
#include "rodezer_ododod/config/app_language.h"
#include "ui/widgets/transaction_list_tile.h"

#include <QAbstractScrollArea>
#include <QList>

#include <functional>
#include <map>

namespace vn_vedavodo {

class TransactionListTileWidget;

// A list of transaction lines with a divider between entries and a scroll bar that is always
// shown. Lines are built lazily: only those in view and within `cacheExtent` pixels above and
// below it exist, so thousands of transactions scroll as smoothly as a few. A new list keeps the
// scroll position; each existing line follows its transaction to the transaction's new place and
// changes its texts only when they changed, so a new transaction or a status text rebuilds no line.
class DashboardTransactionList final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardTransactionList)

public:
    static constexpr int cacheExtent = 500;
    static constexpr int dividerHeight = 1;

    explicit DashboardTransactionList(QWidget* parent = nullptr);

    // Which transactions' lines show the "Cancel" button.
    using Cancellable = std::function<bool(const QString& transactionId)>;

    void setTransactions(QList<Transaction> transactions, TransactionLineFormat format,
                         Cancellable cancellable = {});
    [[nodiscard]] qsizetype count() const { return _transactions.size(); }

    // The lines that exist now, by index.
    [[nodiscard]] qsizetype builtTileCount() const { return static_cast<qsizetype>(_tiles.size()); }
    [[nodiscard]] TransactionListTileWidget* tileAt(qsizetype index) const;
    // The distance from one line's top to the next one's.
    [[nodiscard]] static int rowStride();

signals:
    // A line's "Cancel" button was clicked.
    void cancelRequested(const QString& transactionId);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void _updateScrollRange();
    void _layoutTiles();
    void _setCancellable(TransactionListTileWidget& tile) const;

    QList<Transaction> _transactions;
    TransactionLineFormat _format;
    Cancellable _cancellable;
    std::map<qsizetype, TransactionListTileWidget*> _tiles;
};

} // namespace vn_vedavodo
