#include "ui/routes.h"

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

} // namespace vn_vedavodo
