#pragma once

// Card numbers in logs: at most the first six and the last four characters stay readable, and at
// least six are always masked with '*'. A number too short for both gives up leading characters
// first, then trailing ones: 16 digits show 6 + 4, 12 show 2 + 4, 8 show 0 + 2, 6 or fewer none.
// A number the terminal masked already ('*' from its E digits) is masked the same way again.

#include <QString>
#include <QStringView>

namespace vn_zvt {

QString maskPan(QStringView pan);

} // namespace vn_zvt
