#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vn_vedavodo {

class AppLocalizations;

// The pages of the app. Each page is opened by its path, "/" followed by the member's name;
// there is no page for "/".
enum class AppRoute { dashboard, terminals, easyzvtconf, cashguard, info, impressum, customerDisplayConfig };

inline constexpr std::array<AppRoute, 7> allAppRoutes{
    AppRoute::dashboard, AppRoute::terminals, AppRoute::easyzvtconf,          AppRoute::cashguard,
    AppRoute::info,      AppRoute::impressum, AppRoute::customerDisplayConfig};

// The member's name, e.g. "easyzvtconf".
[[nodiscard]] QString appRouteName(AppRoute route);
// The page's title as the drawer shows it, in the language of `texts`.
[[nodiscard]] QString appRouteTitle(AppRoute route, const AppLocalizations& texts);
// "/" followed by the member's name.
[[nodiscard]] QString appRoutePath(AppRoute route);
// The route of a path such as "/info"; nothing for an unknown path (including "/").
[[nodiscard]] std::optional<AppRoute> appRouteFromPath(const QString& path);

// The page every start opens.
inline constexpr AppRoute initialAppRoute = AppRoute::dashboard;

} // namespace vn_vedavodo
