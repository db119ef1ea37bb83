#pragma once

#include "vn_storage_repository/storage_repository.h"

#include <QString>

#include <optional>

namespace vn_vedavodo {

// The currency the shop takes its money in. Amounts are cents of it everywhere (the POS's
// `price`, the recycler's amounts); the UI language decides only how an amount is written.
enum class ShopCurrency { eur, chf, pln };

// "EUR", "CHF", "PLN".
[[nodiscard]] QString isoCode(ShopCurrency currency);
// The ISO 4217 number: 978, 756, 985.
[[nodiscard]] int isoNumber(ShopCurrency currency);
// The currency of an ISO code, in any letter case; none for a code the app does not take.
[[nodiscard]] std::optional<ShopCurrency> shopCurrencyOfCode(const QString& code);
// The shop's currency from the settings; an unknown code is logged and read as the euro.
[[nodiscard]] ShopCurrency storedShopCurrency(vn_storage_repository::VnStorageRepository& settings);

} // namespace vn_vedavodo
