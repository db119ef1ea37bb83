#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace vn_vedavodo {

// The process's environment variables as (name, value), in the order the process environment
// lists them (QProcessEnvironment sorts them by name).
[[nodiscard]] QList<QPair<QString, QString>> processEnvironmentInOrder();

// `value` with the credentials in every URL it holds masked, since customers can see the
// screens that show it: "scheme://user:password@host" becomes "scheme://user:***@host", and
// "scheme://name@host" (often a token) "scheme://***@host". A proxy given without a scheme
// ("user:password@host:port") is masked the same way; "name@host" without a scheme and a
// password (an e-mail address) stays as it is. URLs in lists (separated by spaces, commas or
// semicolons) are masked one by one.
[[nodiscard]] QString maskUrlCredentials(const QString& value);

} // namespace vn_vedavodo
