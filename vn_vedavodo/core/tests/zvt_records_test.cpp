/*
 * Checks the text built from a terminal's date and time. A table pairs a month and day, an
 * optional full date and a fixed today with the expected text; today is passed in, so the
 * machine's clock has no say.
 */
#include "core/services/devices/zvt_records.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vn_vedavodo;

namespace {

// A terminal's receipt carries its date without a year: the year is the one that puts the
// receipt no later than today.
TEST(ZvtRecordsTest, aReceiptDateWithoutYearIsNoLaterThanToday) {
    struct Case {
        const char* name;
        std::optional<vn_zvt::MonthDay> date;
        std::optional<QDate> fullDate;
        QDate today;
        const char* text;
    };
    // New Year's Day is the sharpest edge: 12-31 in 2027 would lie 364 days ahead, so the year
    // falls back to 2026, while 01-01 equals today and keeps 2027.
    const QDate newYear(2027, 1, 1);
    const Case cases[] = {
        {"31 December read on 1 January", vn_zvt::MonthDay{12, 31}, std::nullopt, newYear,
         "2026-12-31T23:58:07"},
        {"today", vn_zvt::MonthDay{1, 1}, std::nullopt, newYear, "2027-01-01T23:58:07"},
        {"earlier this year", vn_zvt::MonthDay{3, 4}, std::nullopt, QDate(2027, 6, 1), "2027-03-04T23:58:07"},
        {"tomorrow: a year ago", vn_zvt::MonthDay{6, 2}, std::nullopt, QDate(2027, 6, 1),
         "2026-06-02T23:58:07"},
        {"a full date stands", vn_zvt::MonthDay{12, 31}, QDate(2030, 5, 6), newYear, "2030-05-06T23:58:07"},
        {"no date", std::nullopt, std::nullopt, newYear, "23:58:07"},
    };
    for (const Case& c : cases) {
        vn_zvt::StatusInformation information;
        information.time = QTime(23, 58, 7);
        information.date = c.date;
        information.fullDate = c.fullDate;
        EXPECT_EQ(zvt_records::dateTimeText(information, c.today).toStdString(), c.text) << c.name;
    }
    // A missing date still leaves the time, but a missing time leaves nothing.
    EXPECT_TRUE(zvt_records::dateTimeText(vn_zvt::StatusInformation(), newYear).isEmpty()) << "no time";
}

} // namespace
