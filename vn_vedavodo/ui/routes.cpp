#include "ui/routes.h"

#include "core/l10n/app_localizations.h"

namespace vn_vedavodo {

QString appRouteName(AppRoute route) {
    switch (route) {
    case AppRoute::dashboard:
        return QStringLiteral("dashboard");
    case AppRoute::terminals:
        return QStringLiteral("terminals");
    case AppRoute::easyzvtconf:
        return QStringLiteral("easyzvtconf");
    case AppRoute::cashguard:
        return QStringLiteral("cashguard");
    case AppRoute::info:
        return QStringLiteral("info");
    case AppRoute::impressum:
        return QStringLiteral("impressum");
    case AppRoute::customerDisplayConfig:
        return QStringLiteral("customerDisplayConfig");
    }
    return {};
}

QString appRoutePath(AppRoute route) {
    return QLatin1Char('/') + appRouteName(route);
}

std::optional<AppRoute> appRouteFromPath(const QString& path) {
    for (const AppRoute route : allAppRoutes) {
        if (appRoutePath(route) == path)
            return route;
    }
    return std::nullopt;
}

QString appRouteTitle(AppRoute route, const AppLocalizations& texts) {
    switch (route) {
    case AppRoute::dashboard:
        return texts.drawerDashboard();
    case AppRoute::terminals:
        return texts.drawerTerminals();
    case AppRoute::easyzvtconf:
        return texts.drawerEasyZvt();
    case AppRoute::cashguard:
        return QStringLiteral("CashGuard");
    case AppRoute::customerDisplayConfig:
        return texts.drawerCustomerDisplay();
    case AppRoute::info:
        return texts.drawerAppInfo();
    case AppRoute::impressum:
        return texts.drawerImpressum();
    }
    return {};
}

} // namespace vn_vedavodo
