#pragma once

#include "core/entities/transaction.h"
#include "vn_easyzvt/easyzvt_regoutput.h"
#include "vn_zvt/session_result.h"
#include "vn_zvt/status_information.h"

#include <QDate>

// What the app keeps and shows of a terminal's status information.
namespace vn_vedavodo::zvt_records {

// The terminal's date and time of a transaction, "yyyy-MM-ddTHH:mm:ss"; a date without a year is
// taken in the year that makes it no later than `today` (a 31 December receipt read on 1 January).
[[nodiscard]] QString dateTimeText(const vn_zvt::StatusInformation& information, const QDate& today);

[[nodiscard]] ZvtRecord recordOf(const vn_zvt::StatusInformation& information, const QDate& today);

// Whether the status information carries card data (a card number, type, name or AID).
[[nodiscard]] bool hasCardData(const vn_zvt::StatusInformation& information);
// A card transaction (payment, reversal, refund): a receipt number, card data, and no end-of-day
// totals.
[[nodiscard]] bool isCardTransaction(const vn_zvt::StatusInformation& information);

// "result 05, amount 1250, trace 12, receipt 7", for logs and staff.
[[nodiscard]] QString summary(const vn_zvt::StatusInformation& information);

// The easyZVT page's output values, from what the terminal said.
[[nodiscard]] vn_easyzvt::EasyZvtRegOutput regOutputOf(const vn_zvt::SessionResult& result,
                                                       const QString& resultText);

} // namespace vn_vedavodo::zvt_records
