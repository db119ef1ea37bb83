#pragma once

#include "vn_storage_repository/setting_key.h"

#include <cstdint>
#include <tuple>

// Every setting the app keeps in preferences.json: its name there, the type its value is stored
// as and its default. Read and write them through VnStorageRepository::initAndGet / set with
// these keys, never with a name of their own; a new setting is one line here (and one row in the
// README's data table). Names and types are those of files already installed: never change one.
namespace vn_vedavodo::settings {

using vn_storage_repository::SettingKey;

// The POS interface: the port the app listens on, and the further origins (comma-separated) that
// may call it besides the local ones.
inline constexpr SettingKey<std::int64_t> httpPort{"http_port", 3060};
inline constexpr SettingKey<QString> httpAllowedOrigins{"http_allowed_origins", ""};

// The UI language, as a language and a country code. Before staff choose one, the app starts in
// the computer's language when it is written in it (see storedUiLanguage), else in German.
inline constexpr SettingKey<QString> languageCode{"lang_code", "de"};
inline constexpr SettingKey<QString> languageCountry{"lang_country", "DE"};

// The currency the shop takes its money in: "EUR", "CHF" or "PLN".
inline constexpr SettingKey<QString> currencyCode{"currency_code", "EUR"};

// Every ZVT message in both directions to the log (masked), for support.
inline constexpr SettingKey<bool> zvtTrace{"zvt_trace", false};

// Whether the app starts with the session.
inline constexpr SettingKey<bool> autostart{"autostart", true};

// The CashGuard recyclers: their configuration (a JSON object as text), the simulated recycler,
// and the password the server expects until staff set one. That password has no fixed default:
// each installation draws four digits at its first read (CashGuardService), so the text here is
// only what a read without that drawn default would give.
inline constexpr SettingKey<QString> cashGuardConfig{"cashguard_config", "{}"};
inline constexpr SettingKey<bool> cashGuardSimulationMode{"cashguard_sim_mode", false};
inline constexpr SettingKey<QString> cashGuardDefaultPassword{"cashguard_default_password", ""};

// The tab the dashboard showed last.
inline constexpr SettingKey<std::int64_t> dashboardTabIndex{"dashboard_tab_index", 0};

// All of the above, for checks over the whole table. The identifier generator's node bytes are
// settings too ("uuid_nodeid_b0" … "uuid_nodeid_b5", see vn_uuid::VnUuid); that package names them.
inline constexpr std::tuple all{
    httpPort,         httpAllowedOrigins, languageCode,    languageCountry,         currencyCode,
    zvtTrace,         autostart,          cashGuardConfig, cashGuardSimulationMode, cashGuardDefaultPassword,
    dashboardTabIndex};

} // namespace vn_vedavodo::settings
