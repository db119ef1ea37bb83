/*
 * Maps each shop currency to its ISO code and number through one constant table, and finds a
 * currency again from its code text. The stored setting goes through that same lookup, so the
 * table alone decides which codes are accepted.
 */
#include "core/l10n/shop_currency.h"

#include "core/logging/log_categories.h"
#include "core/settings/setting_keys.h"

#include <array>

namespace vn_vedavodo {

namespace {
struct CurrencyCodes {
    ShopCurrency currency;
    const char* iso;
    int number;
};
// Every currency the shop may take, with its ISO 4217 code and number.
constexpr std::array<CurrencyCodes, 3> currencyCodes{{
    {ShopCurrency::eur, "EUR", 978},
    {ShopCurrency::chf, "CHF", 756},
    {ShopCurrency::pln, "PLN", 985},
}};

const CurrencyCodes& codesOf(ShopCurrency currency) {
    // Uses the enum value as the row index, so the table rows must stay in the order of
    // ShopCurrency.
    return currencyCodes.at(static_cast<std::size_t>(currency));
}
} // namespace

QString isoCode(ShopCurrency currency) {
    return QLatin1String(codesOf(currency).iso);
}

int isoNumber(ShopCurrency currency) {
    return codesOf(currency).number;
}

std::optional<ShopCurrency> shopCurrencyOfCode(const QString& code) {
    // Outer spaces and letter case do not matter: " chf " matches "CHF", while an empty text
    // matches no row.
    const QString upper = code.trimmed().toUpper();
    for (const CurrencyCodes& codes : currencyCodes) {
        if (upper == QLatin1String(codes.iso))
            return codes.currency;
    }
    return std::nullopt;
}

ShopCurrency storedShopCurrency(vn_storage_repository::VnStorageRepository& settings) {
    const QString code = settings.initAndGet(settings::currencyCode);
    if (const std::optional<ShopCurrency> currency = shopCurrencyOfCode(code))
        return *currency;
    qCWarning(lcShopCurrency).noquote()
        << QStringLiteral("storedShopCurrency(): \"") + code +
               QStringLiteral("\" is not EUR, CHF or PLN; amounts are shown in EUR");
    return ShopCurrency::eur;
}

} // namespace vn_vedavodo
