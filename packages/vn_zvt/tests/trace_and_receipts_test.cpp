// The trace's masking of passwords and card data, and how print messages become receipts.

#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/apdu_trace.h"
#include "vn_zvt/receipt_collector.h"
#include "zvt_test_support.h"

#include <gtest/gtest.h>

namespace vn_zvt {
namespace {

using test::hex;
using test::PrintTo;

// A row's name becomes the test's suffix through the generator below, so it may hold only letters,
// digits and underscores and must be unique in the table.
struct TraceCase {
    const char* name;
    QByteArray wire;
    const char* expected;
};

class Trace : public testing::TestWithParam<TraceCase> {};

// The wire bytes go through the real reader, so each row must be exactly one whole APDU with a
// correct length byte. The count is asserted, not merely expected, because element 0 is read next.
TEST_P(Trace, MasksWhatMustNotBeLogged) {
    const TraceCase& c = GetParam();
    ApduReader reader;
    const FramedApdus framed = reader.feed(c.wire);
    ASSERT_EQ(framed.apdus.size(), 1);
    EXPECT_EQ(traceText(framed.apdus[0]), QString::fromLatin1(c.expected));
}

// The third byte is the length of what follows: in the first row 10 stands for 16 bytes, of which
// F0 F8 announces the 8 masked ones. Masking replaces whole bytes and leaves tags, lengths and
// later fields readable. On a receipt line the 16 digits are masked though spaces split them, and
// the spaces stay as 20, while the four digits of "0042" are left alone.
INSTANTIATE_TEST_SUITE_P(
    ApduTrace, Trace,
    testing::Values(
        TraceCase{"cardNumberInStatusInformation",
                  hex("04 0F 10 27 00 22 F0 F8 67 59 00 12 34 56 78 90 49 09 78"),
                  "04 0F 10 27 00 22 F0 F8 ** ** ** ** ** ** ** ** 49 09 78"},
        TraceCase{"trackDataAndExpiryInAuthorization",
                  hex("06 01 0F 04 00 00 00 00 12 34 0E 28 12 23 F0 F2 12 34"),
                  "06 01 0F 04 00 00 00 00 12 34 0E ** ** 23 F0 F2 ** **"},
        TraceCase{"passwordOfARefund", hex("06 31 0A 12 34 56 04 00 00 00 00 05 00"),
                  "06 31 0A ** ** ** 04 00 00 00 00 05 00"},
        TraceCase{"passwordOfARegistration", hex("06 00 06 12 34 56 BE 09 78"), "06 00 06 ** ** ** BE 09 78"},
        TraceCase{"cardNumberInsideTheTlvContainer",
                  hex("04 0F 0E 27 00 06 0A 1F 12 01 02 5A 04 67 59 00 12"),
                  "04 0F 0E 27 00 06 0A 1F 12 01 02 5A 04 ** ** ** **"},
        TraceCase{"cardNumberInAConstructedTag", hex("04 0F 0B 06 09 2F 07 5A 05 67 59 00 12 34"),
                  "04 0F 0B 06 09 2F 07 5A 05 ** ** ** ** **"},
        TraceCase{"cardNumberInGroupsOnAReceiptLine", hex("06 D1 14 00") + QByteArray("5413 3300 8909 9123"),
                  "06 D1 14 00 ** ** ** ** 20 ** ** ** ** 20 ** ** ** ** 20 ** ** ** **"},
        TraceCase{"shortNumbersStay", hex("06 D1 0B 00") + QByteArray("Beleg 0042"),
                  "06 D1 0B 00 42 65 6C 65 67 20 30 30 34 32"},
        TraceCase{"answersStay", hex("80 00 00"), "80 00 00"}),
    [](const testing::TestParamInfo<TraceCase>& info) { return info.param.name; });

// Leaves the receipt type unset, so a test that needs one sets it on the returned value.
PrintLine line(const char* text, quint8 attribute = 0x00) {
    PrintLine printLine;
    printLine.attribute = attribute;
    printLine.text = QString::fromUtf8(text);
    return printLine;
}

// Three receipts come out of one collector. An empty line with 81 ends a receipt without adding a
// line to its text, and a feed count of 2 appends two line breaks. The third receipt has no last
// line, so flush() has to close it, and the order starts again with the customer.
TEST(ReceiptCollector, LinesWithoutTypeGoCustomerThenMerchant) {
    ReceiptCollector collector;
    collector.addLine(line("Kundenbeleg"));
    PrintLine feeds = line("", 0xFF);
    feeds.lineFeeds = 2;
    collector.addLine(feeds);
    collector.addLine(line("", 0x81));
    collector.addLine(line("Händlerbeleg"));
    collector.addLine(line("Ende", 0x81)); // a last line with text keeps it
    collector.addLine(line("cut off"));
    collector.flush();

    const QList<Receipt>& receipts = collector.receipts();
    ASSERT_EQ(receipts.size(), 3);
    EXPECT_EQ(receipts[0].kind, ReceiptKind::Customer);
    EXPECT_EQ(receipts[0].text(), u"Kundenbeleg\n\n");
    EXPECT_EQ(receipts[1].kind, ReceiptKind::Merchant);
    EXPECT_EQ(receipts[1].text(), u"Händlerbeleg\nEnde");
    EXPECT_EQ(receipts[2].kind, ReceiptKind::Customer);
    EXPECT_FALSE(receipts[0].kindNamedByTerminal);
}

// By order alone the first receipt would be the customer's, so the merchant type has to win for
// this to pass. A block is a whole receipt in itself and needs no flush().
TEST(ReceiptCollector, TheTerminalsTypeWinsOverTheOrder) {
    ReceiptCollector collector;
    PrintLine merchantLine = line("Händlerbeleg");
    merchantLine.receiptType = receipt_type::merchant;
    collector.addLine(merchantLine);
    collector.addLine(line("", 0x81));
    PrintTextBlock block;
    block.receiptType = receipt_type::customer;
    block.lines = {{QStringLiteral("Kundenbeleg"), std::nullopt}};
    collector.addBlock(block);

    ASSERT_EQ(collector.receipts().size(), 2);
    EXPECT_EQ(collector.receipts()[0].kind, ReceiptKind::Merchant);
    EXPECT_EQ(collector.receipts()[1].kind, ReceiptKind::Customer);
    EXPECT_TRUE(collector.receipts()[1].kindNamedByTerminal);
}

// The constructor's flag replaces the customer and merchant order for text without a type;
// ZvtSession sets it for 06 50.
TEST(ReceiptCollector, AdministrationCommandsMakeAdministrationReceipts) {
    ReceiptCollector collector(true);
    PrintTextBlock block;
    block.lines = {{QStringLiteral("Kassenschnitt"), std::nullopt}};
    collector.addBlock(block);
    ASSERT_EQ(collector.receipts().size(), 1);
    EXPECT_EQ(collector.receipts()[0].kind, ReceiptKind::Administration);
}

} // namespace
} // namespace vn_zvt
