/*
 * Masks a card number by working out the readable head first and giving the tail what is left.
 */
#include "vn_zvt/pan_mask.h"

#include <algorithm>

namespace vn_zvt {

namespace {
constexpr qsizetype maxLeading = 6;
constexpr qsizetype maxTrailing = 4;
constexpr qsizetype minMasked = 6;
} // namespace

QString maskPan(QStringView pan) {
    const qsizetype size = pan.size();
    const qsizetype leading = std::clamp<qsizetype>(size - minMasked - maxTrailing, 0, maxLeading);
    // For 9 characters leading is clamped from -1 to 0, and trailing gets 3.
    const qsizetype trailing = std::clamp<qsizetype>(size - minMasked - leading, 0, maxTrailing);
    return pan.left(leading) + QString(size - leading - trailing, u'*') + pan.right(trailing);
}

} // namespace vn_zvt
