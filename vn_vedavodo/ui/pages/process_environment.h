#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace vn_vedavodo {

// The process's environment variables as (name, value), in the order the process environment
// lists them (QProcessEnvironment sorts them by name).
[[nodiscard]] QList<QPair<QString, QString>> processEnvironmentInOrder();

} // namespace vn_vedavodo
