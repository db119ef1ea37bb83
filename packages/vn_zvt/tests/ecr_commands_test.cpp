// The cash register's commands, byte for byte, and the values that go into them.

#include "vn_zvt/ecr_commands.h"
#include "zvt_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace vn_zvt {
namespace {

using test::hex;
using test::PrintTo;

Password password() {
    // Dereferencing is sound here because six ASCII digits are accepted. On the wire this password
    // is 12 34 56, which makes it easy to spot in the rows below.
    return *Password::fromDigits(u"123456");
}

Amount cents(qint64 value) {
    // The value must lie between 0 and Amount::maxCents. Outside that range the optional is empty
    // and must not be dereferenced.
    return *Amount::fromCents(value);
}

struct CommandCase {
    const char* name;
    // A function instead of finished bytes, so the command is built while its test runs and not
    // while the table is being registered.
    std::function<QByteArray()> build;
    const char* bytes;
};

class Commands : public testing::TestWithParam<CommandCase> {};

TEST_P(Commands, AreBuiltByteForByte) {
    // The hex text covers the complete APDU, so a wrong length byte fails just like a wrong field.
    EXPECT_EQ(GetParam().build(), hex(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Ecr, Commands,
    testing::Values(
        CommandCase{"registrationRegisterPrintsTextBlocks",
                    [] {
                        // The length 0x10 is 16: password 3, configuration byte 1, currency 2,
                        // service byte 03 01 2, and 8 for the TLV part. There 06 06 wraps 26 04,
                        // which wraps 0A 02 with the value 06 D3, the class and instruction of a
                        // text block.
                        return Registration{password(), 0xBE, CurrencyCode::eur(), 0x01, true}.bytes();
                    },
                    "06 00 10 12 34 56 BE 09 78 03 01 06 06 26 04 0A 02 06 D3"},
        CommandCase{"registrationTextBlocksWithoutServiceByte",
                    [] {
                        // The empty braces leave the service byte unset, so 03 01 disappears and
                        // the length drops by two to 0x0E. The TLV part moves up unchanged.
                        return Registration{password(), 0xBE, CurrencyCode::eur(), {}, true}.bytes();
                    },
                    "06 00 0E 12 34 56 BE 09 78 06 06 26 04 0A 02 06 D3"},
        CommandCase{"registrationTerminalPrints",
                    [] {
                        return Registration{password(), 0x38, CurrencyCode::eur(), 0x01}.bytes();
                    },
                    "06 00 08 12 34 56 38 09 78 03 01"},
        CommandCase{"registrationSwissFrancs",
                    [] {
                        // In a registration the currency stands at a fixed place without an id in
                        // front. Payment commands put 49 before it.
                        return Registration{password(), 0x08, CurrencyCode::chf()}.bytes();
                    },
                    "06 00 06 12 34 56 08 07 56"},
        CommandCase{"registrationZloty",
                    [] {
                        return Registration{password(), 0x08, CurrencyCode::pln()}.bytes();
                    },
                    "06 00 06 12 34 56 08 09 85"},
        CommandCase{"authorization", [] { return Authorization{cents(1234)}.bytes(); },
                    "06 01 07 04 00 00 00 00 12 34"},
        CommandCase{"authorizationWithCurrency",
                    [] {
                        // The optional currency adds three bytes, 49 09 78, so the length rises
                        // from 7 to 0x0A.
                        return Authorization{cents(1234), CurrencyCode::eur()}.bytes();
                    },
                    "06 01 0A 04 00 00 00 00 12 34 49 09 78"},
        CommandCase{"authorizationLargestAmount",
                    [] { return Authorization{cents(Amount::maxCents)}.bytes(); },
                    "06 01 07 04 99 99 99 99 99 99"},
        CommandCase{"reversal",
                    [] {
                        return Reversal{password(), *ReceiptNumber::fromInt(42)}.bytes();
                    },
                    "06 30 06 12 34 56 87 00 42"},
        CommandCase{"reversalOfAnAmount",
                    [] {
                        // The order is password, receipt number, amount: 3 + 3 + 7 = 13, or 0x0D.
                        // An amount is the id 04 and six BCD bytes.
                        return Reversal{password(), *ReceiptNumber::fromInt(42), cents(1250)}.bytes();
                    },
                    "06 30 0D 12 34 56 87 00 42 04 00 00 00 00 12 50"},
        CommandCase{"refund",
                    [] {
                        return Refund{password(), cents(500), CurrencyCode::eur()}.bytes();
                    },
                    "06 31 0D 12 34 56 04 00 00 00 00 05 00 49 09 78"},
        CommandCase{"refundWithoutCurrency",
                    [] {
                        return Refund{password(), cents(1)}.bytes();
                    },
                    "06 31 0A 12 34 56 04 00 00 00 00 00 01"},
        CommandCase{"repeatReceipt", [] { return RepeatReceipt{password()}.bytes(); }, "06 20 03 12 34 56"},
        CommandCase{"repeatReceiptWithStatusInformation",
                    [] {
                        return RepeatReceipt{password(), 0x01}.bytes();
                    },
                    "06 20 05 12 34 56 03 01"},
        CommandCase{"endOfDay", [] { return EndOfDay{password()}.bytes(); }, "06 50 03 12 34 56"},
        CommandCase{"statusEnquiry", [] { return StatusEnquiry{}.bytes(); }, "05 01 00"},
        CommandCase{"statusEnquiryWithPassword", [] { return StatusEnquiry{password()}.bytes(); },
                    "05 01 03 12 34 56"},
        CommandCase{"statusEnquiryWithServiceByte",
                    [] {
                        // The service byte follows the password as the pair 03 02, giving 3 + 2 =
                        // 5 data bytes.
                        return StatusEnquiry{password(), 0x02}.bytes();
                    },
                    "05 01 05 12 34 56 03 02"},
        CommandCase{"abort", [] { return abortCommand(); }, "06 B0 00"},
        CommandCase{"logOff", [] { return logOffCommand(); }, "06 02 00"},
        CommandCase{"acknowledgement", [] { return positiveAcknowledgement(); }, "80 00 00"},
        CommandCase{"printerNotReady", [] { return negativeAcknowledgement(0xCC); }, "84 CC 00"},
        CommandCase{"repeatStatusInformationLater", [] { return negativeAcknowledgement(0x9C); },
                    "84 9C 00"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(EcrValues, PasswordIsExactlySixDigits) {
    // Leading zeros are digits like the others. Six zeros are a valid password and fill all three
    // bytes.
    EXPECT_EQ(Password::fromDigits(u"000000")->bcd(), hex("00 00 00"));
    EXPECT_EQ(Password::fromDigits(u"987654")->bcd(), hex("98 76 54"));
    // Besides wrong lengths, a letter and a blank, the list holds six full-width digits. Unicode
    // counts those as digits, so a general digit test would let them through, but they aren't
    // accepted here.
    for (const char16_t* bad : {u"12345", u"1234567", u"12a456", u"", u"12 456", u"１２３４５６"})
        EXPECT_FALSE(Password::fromDigits(bad)) << QString::fromUtf16(bad).toStdString();
}

TEST(EcrValues, RangesOfAmountCurrencyAndReceiptNumber) {
    EXPECT_TRUE(Amount::fromCents(0));
    EXPECT_TRUE(Amount::fromCents(Amount::maxCents));
    // The largest amount has twelve nines. One cent more needs a thirteenth digit, which six BCD
    // bytes can't hold.
    EXPECT_FALSE(Amount::fromCents(Amount::maxCents + 1));
    EXPECT_FALSE(Amount::fromCents(-1));

    EXPECT_EQ(CurrencyCode::fromNumeric(978), CurrencyCode::eur());
    EXPECT_FALSE(CurrencyCode::fromNumeric(1000));
    EXPECT_FALSE(CurrencyCode::fromNumeric(-1));
    EXPECT_EQ(CurrencyCode::fromBcd(hex("07 56")), CurrencyCode::chf());
    // The first input has a nibble that is no decimal digit, the second is one byte short of the
    // two a currency code takes.
    EXPECT_FALSE(CurrencyCode::fromBcd(hex("09 7A")));
    EXPECT_FALSE(CurrencyCode::fromBcd(hex("09")));

    // Two BCD bytes end at 9999, which is why 10000 is refused.
    EXPECT_EQ(ReceiptNumber::fromInt(9999)->bcd(), hex("99 99"));
    EXPECT_FALSE(ReceiptNumber::fromInt(10000));
    EXPECT_FALSE(ReceiptNumber::fromInt(-1));
}

} // namespace
} // namespace vn_zvt
