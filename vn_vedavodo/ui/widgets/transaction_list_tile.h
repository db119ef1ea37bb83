#pragma once

#include "core/entities/transaction.h"
#include "core/l10n/shop_currency.h"
#include "rodezer_ododod/config/app_language.h"

#include <QHash>
#include <QWidget>

#include <chrono>

class QLabel;
class QVariantAnimation;

namespace vn_vedavodo {

class AppLocalizations;
class ButtonWidget;
class LocaleFormats;

// How transaction lines are written: the UI language's texts and formats, and the currency the
// shop's amounts are in.
struct TransactionLineFormat {
    rodezer_ododod::AppLanguage language = rodezer_ododod::AppLanguage::Deutsch;
    ShopCurrency currency = ShopCurrency::eur;
    // What the device of each running transaction shows ("PIN eingeben"), by transactionId;
    // its line says it.
    QHash<QString, QString> deviceStatus = {};

    friend bool operator==(const TransactionLineFormat&, const TransactionLineFormat&) = default;
};

// The status icon of a transaction line.
enum class TransactionTileIcon { turningGear, checkMark, error };

// What one transaction line shows, in the texts and formats of one language.
struct TransactionTileContent {
    TransactionTileIcon icon = TransactionTileIcon::turningGear;
    QString title;      // "Payment", or "Payment: <message>" for a failed one
    QString marks;      // "Test", "Simulated" or both; empty for a sale
    QString amount;     // the price in the shop's currency, written as the locale writes it
    QString idLine;     // "Transaction-ID: <transactionId>"
    QString deviceLine; // "Order 4711 | Counter 1 | Transaction No. 20240301090507", for a ZVT
                        // terminal also its receipt number, trace and card, for cash what was
                        // put in and given back
    QString dateTime;   // short numeric date, a space, 24-hour time with seconds

    friend bool operator==(const TransactionTileContent&, const TransactionTileContent&) = default;
};

[[nodiscard]] TransactionTileContent transactionTileContent(const Transaction& transaction,
                                                            const AppLocalizations& texts,
                                                            const LocaleFormats& formats,
                                                            ShopCurrency currency = ShopCurrency::eur,
                                                            const QString& deviceStatus = QString());

// A Material Icons glyph that can turn about its centre.
class StatusIconWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusIconWidget)

public:
    explicit StatusIconWidget(QWidget* parent = nullptr);

    void setGlyph(const QString& ligature, const QColor& color);
    [[nodiscard]] QString glyph() const { return _ligature; }
    [[nodiscard]] QColor color() const { return _color; }
    // Clockwise, in degrees.
    void setAngle(qreal degrees);
    [[nodiscard]] qreal angle() const { return _angle; }

    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _ligature;
    QColor _color;
    qreal _angle = 0;
};

// One line of a transaction list: the status icon at the left (a gear that turns while the
// transaction is pending, a check mark for success, an error sign otherwise), the type with the
// error message and the amount, the transaction's identifier, and the order, device and receipt
// number with the creation date and time.
class TransactionListTileWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransactionListTileWidget)

public:
    // One full turn of the gear.
    static constexpr std::chrono::milliseconds defaultGearTurn{2000};
    static constexpr int tileHeight = 72;

    TransactionListTileWidget(const Transaction& transaction, TransactionLineFormat format,
                              QWidget* parent = nullptr,
                              std::chrono::milliseconds gearTurn = defaultGearTurn);

    // Shows `transaction` (the list reuses its lines when it is rebuilt); the icon is chosen anew.
    void setTransaction(const Transaction& transaction, TransactionLineFormat format);

    // The "Cancel" button of a running card transaction that its terminal can be asked to stop:
    // shown while `cancellable`. A click emits `cancelRequested` and disables the button until
    // this is called again (the list calls it on each change it follows).
    void setCancellable(bool cancellable);
    [[nodiscard]] ButtonWidget* cancelButton() const { return _cancel; }

    [[nodiscard]] const Transaction& transaction() const { return _transaction; }
    [[nodiscard]] const TransactionTileContent& content() const { return _content; }
    [[nodiscard]] StatusIconWidget* icon() const { return _icon; }
    [[nodiscard]] bool gearTurning() const;

signals:
    void cancelRequested(const QString& transactionId);

private:
    void _cancelClicked();

    Transaction _transaction;
    TransactionTileContent _content;
    StatusIconWidget* _icon;
    QVariantAnimation* _animationController;
    QLabel* _title;
    QLabel* _marks;
    QLabel* _amount;
    QLabel* _idLine;
    QLabel* _deviceLine;
    QLabel* _dateTime;
    ButtonWidget* _cancel;
};

} // namespace vn_vedavodo
