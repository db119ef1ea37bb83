#include "core/l10n/shop_currency.h"

#include "core/logging/log_categories.h"

#include <QLoggingCategory>

namespace vn_vedavodo {

QString isoCode(ShopCurrency currency) {
    switch (currency) {
    case ShopCurrency::chf:
        return QStringLiteral("CHF");
    case ShopCurrency::pln:
        return QStringLiteral("PLN");
    case ShopCurrency::eur:
        break;
    }
    return QStringLiteral("EUR");
}

int isoNumber(ShopCurrency currency) {
    switch (currency) {
    case ShopCurrency::chf:
        return 756;
    case ShopCurrency::pln:
        return 985;
    case ShopCurrency::eur:
        break;
    }
    return 978;
}

std::optional<ShopCurrency> shopCurrencyOfCode(const QString& code) {
    const QString upper = code.trimmed().toUpper();
    for (const ShopCurrency currency : {ShopCurrency::eur, ShopCurrency::chf, ShopCurrency::pln}) {
        if (isoCode(currency) == upper)
            return currency;
    }
    return std::nullopt;
}

ShopCurrency storedShopCurrency(vn_storage_repository::VnStorageRepository& settings) {
    const QString code = settings.initAndGetString(shopCurrencyKey, isoCode(ShopCurrency::eur));
    if (const std::optional<ShopCurrency> currency = shopCurrencyOfCode(code))
        return *currency;
    qCWarning(lcShopCurrency).noquote()
        << QStringLiteral("storedShopCurrency(): \"") + code +
               QStringLiteral("\" is not EUR, CHF or PLN; amounts are shown in EUR");
    return ShopCurrency::eur;
}

} // namespace vn_vedavodo
