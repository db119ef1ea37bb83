// Real byte sequences from Feig terminals (tests/captures, see the README there): framing from the
// stream and every field the terminal sent.

#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/ecr_commands.h"
#include "vn_zvt/terminal_message.h"
#include "zvt_test_support.h"

#include <gtest/gtest.h>

namespace vn_zvt {
namespace {

using test::captureStream;
using test::hex;

// The capture's APDU, framed from its bytes fed one at a time, so every split point is passed.
Apdu onlyApdu(const QString& capture) {
    // Also used to build the expected list for the joined stream, so a framing fault in a single
    // capture shows up there as well.
    const QByteArray stream = captureStream(capture);
    ApduReader reader;
    QList<Apdu> apdus;
    // The view points at the loop variable and holds for this one call, so the reader has to keep
    // its own copy of the byte.
    for (const char byte : stream)
        apdus += reader.feed(QByteArrayView(&byte, 1)).apdus;
    // A non-fatal check, because the fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(apdus.size(), 1) << capture.toStdString();
    EXPECT_EQ(reader.bufferedBytes(), 0);
    // value(0) returns a default Apdu when nothing was framed, where indexing an empty list would
    // be out of range.
    return apdus.value(0);
}

// Frames the capture, decodes it and insists on one message type. On failure it records the fault
// and returns a default Message, so the caller's field checks still run and may report further
// mismatches that follow from the first.
template <typename Message> Message decoded(const QString& capture, Charset charset = Charset::Cp437) {
    const DecodeResult<TerminalMessage> message = decodeTerminalMessage(onlyApdu(capture), charset);
    if (!message) {
        ADD_FAILURE() << capture.toStdString() << ": " << decodeErrorKindName(message.error().kind);
        return {};
    }
    // Checked before std::get, which would throw on another alternative and hide which capture was
    // at fault.
    if (!std::holds_alternative<Message>(*message)) {
        ADD_FAILURE() << capture.toStdString() << " read as another message";
        return {};
    }
    return std::get<Message>(*message);
}

TEST(Captures, CommandsOfTheCashRegisterMatchTheTerminalsPeer) {
    const Password password = *Password::fromDigits(u"123456");
    const Registration registration{password, 0xDE};
    // The whole APDU is compared, header and length included. Currency and the optional parts are
    // left at their defaults, so this also pins those defaults to what was recorded.
    EXPECT_EQ(registration.bytes(), captureStream(QStringLiteral("qwello_00_registration.hex")));
    EXPECT_EQ(EndOfDay{password}.bytes(), captureStream(QStringLiteral("qwello_50_end_of_day.hex")));
}

TEST(Captures, IntermediateStatusPleaseWait) {
    const auto status = decoded<IntermediateStatus>(QStringLiteral("qwello_ff_intermediate_17.hex"));
    EXPECT_EQ(status.status, 0x17);
    EXPECT_EQ(status.text(Language::English), QStringLiteral("Please wait"));
}

TEST(Captures, StatusInformationOfAPreAuthorisation) {
    const auto info = decoded<StatusInformation>(QStringLiteral("qwello_0f_preauth_ok.hex"));
    EXPECT_TRUE(info.succeeded());
    // Amounts are whole cents: 2500 stands for 25.00.
    EXPECT_EQ(info.amountCents, 2500);
    EXPECT_EQ(info.currency, CurrencyCode::eur());
    EXPECT_EQ(info.time, QTime(22, 55, 58));
    // The date carries month and day but no year. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(info.date, (MonthDay{4, 5}));
    // The stars are the masked digits, kept in place so that the length of the number is
    // preserved.
    EXPECT_EQ(info.pan, QStringLiteral("559883******8074"));
    EXPECT_EQ(info.receiptNumber, 231);
    EXPECT_EQ(info.aid, QStringLiteral("750071"));
    EXPECT_EQ(info.traceNumber, 975);
    EXPECT_EQ(info.paymentType, 0x60);
    EXPECT_EQ(info.terminalId, QStringLiteral("52523535"));
    EXPECT_EQ(info.expiry, QStringLiteral("2405"));
    EXPECT_EQ(info.cardType, 0x06);
    EXPECT_EQ(info.networkCardType, 0x01);
    EXPECT_EQ(info.cardName, QStringLiteral("MasterCard"));
    EXPECT_EQ(info.merchantNumber, QStringLiteral("804011926"));
    // Nothing may be left over: a byte sequence the decoder could not assign to a field would show
    // up here.
    EXPECT_TRUE(info.unparsed.isEmpty());
}

TEST(Captures, StatusInformationAfterAReversalWithAdditionalText) {
    const auto info = decoded<StatusInformation>(QStringLiteral("qwello_0f_after_reversal.hex"));
    EXPECT_TRUE(info.succeeded());
    EXPECT_EQ(info.amountCents, 0);
    EXPECT_EQ(info.receiptNumber, 232);
    EXPECT_EQ(info.traceNumber, 977);
    // The text is compared as sent, with its line breaks, the repeated spaces and the blank before
    // DAUER, so the decoder must not trim or tidy it.
    EXPECT_EQ(info.additionalText,
              QStringLiteral("AS-Proc-Code= 00 076 06\nCapt.-Ref.= 0099\nAID59= 081520\n DAUER   7 TAGE"));
    EXPECT_TRUE(info.unparsed.isEmpty());
}

TEST(Captures, StatusInformationAfterEndOfDay) {
    const auto info = decoded<StatusInformation>(QStringLiteral("qwello_0f_end_of_day.hex"));
    EXPECT_TRUE(info.succeeded());
    EXPECT_EQ(info.amountCents, 958);
    EXPECT_EQ(info.traceNumber, 982);
    EXPECT_EQ(info.date, (MonthDay{4, 6}));
    EXPECT_EQ(info.time, QTime(8, 17, 6));
    // Fatal, because the lines below dereference the totals.
    ASSERT_TRUE(info.singleTotals);
    EXPECT_EQ(info.singleTotals->firstReceipt, 233);
    EXPECT_EQ(info.singleTotals->lastReceipt, 234);
    // The figures support each other: receipts 233 to 234 make two, this scheme counts 2 with a
    // sum of 958, and the amount above is 958 as well.
    EXPECT_EQ(info.singleTotals->eurocard, (SingleTotals::SchemeTotal{2, 958}));
    EXPECT_EQ(info.singleTotals->visa, (SingleTotals::SchemeTotal{0, 0}));
    EXPECT_TRUE(info.unparsed.isEmpty());
}

TEST(Captures, Completions) {
    const auto empty = decoded<Completion>(QStringLiteral("qwello_0f_completion_empty.hex"));
    EXPECT_TRUE(empty.fields.isEmpty());
    // Unset here, while the completion with TLV data below reports 0x00. An absent status and a
    // status of zero are different answers.
    EXPECT_FALSE(empty.terminalStatus);

    const auto registration = decoded<Completion>(QStringLiteral("qwello_0f_registration_completion.hex"));
    EXPECT_EQ(registration.statusByte, 0x10);
    EXPECT_EQ(registration.terminalId, QStringLiteral("52523535"));
    EXPECT_EQ(registration.currency, CurrencyCode::eur());
    EXPECT_TRUE(registration.unparsed.isEmpty());

    const auto withTlv = decoded<Completion>(QStringLiteral("qwello_0f_completion_with_tlv.hex"));
    EXPECT_EQ(withTlv.softwareVersion, QStringLiteral("GER-APP-v2.0.9;cS02.01.01-10.10-2-2;CC26"));
    EXPECT_EQ(withTlv.terminalStatus, 0x00);
    // findTlv() returns nullptr when the tag is absent, hence the fatal check before the value is
    // read.
    const TlvObject* hardware = findTlv(withTlv.tlv, 0x1F40);
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(hardware->value, "cVEND plug");
    // The search also goes down into the children of constructed objects, so the caller needn't
    // know how deep a tag lies.
    const TlvObject* nested = findTlv(withTlv.tlv, 0x1F0F);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->value, hex("22 56 55"));
    EXPECT_TRUE(withTlv.unparsed.isEmpty());
}

TEST(Captures, AbortWithAReceiptNumberBeyondTheLayout) {
    const auto abort = decoded<Abort>(QStringLiteral("qwello_1e_abort_with_87.hex"));
    EXPECT_EQ(abort.resultCode, 0xB8);
    EXPECT_FALSE(abort.receiptNumber); // FF FF is no BCD number
    ASSERT_EQ(abort.fields.size(), 1);
    // The field is well framed even though its value is no number, so the raw bytes stay available
    // in fields while receiptNumber remains empty.
    EXPECT_EQ(abort.fields[0], (BmpField{0x87, hex("FF FF")}));
    EXPECT_TRUE(abort.unparsed.tail.isEmpty());
}

TEST(Captures, CustomerReceiptAsTextBlock) {
    const auto block = decoded<PrintTextBlock>(QStringLiteral("qwello_d3_customer_receipt.hex"));
    EXPECT_EQ(block.receiptType, receipt_type::customer);
    // Fatal, so that the fixed indexes below can't run past the end of the list.
    ASSERT_EQ(block.lines.size(), 33);
    // An empty line counts as a line. Dropping it would shift the indexes that follow.
    EXPECT_EQ(block.lines[0].text, QString());
    EXPECT_EQ(block.lines[1].text.trimmed(), QStringLiteral("** Customer Receipt **"));
    // Compared without trimming: the blanks between label and number form the columns of the
    // receipt and must survive decoding.
    EXPECT_EQ(block.lines[13].text, QStringLiteral("Card No.:               xxxxxxxxxxxx8074"));
    EXPECT_TRUE(block.ended); // closed with 09 01 FF
}

TEST(Captures, SystemConfigurationReceiptInCp437) {
    const Apdu apdu = onlyApdu(QStringLiteral("qwello_d3_system_configuration.hex"));
    // 0x0FF8 is 4088 bytes, far beyond the short form, so this capture also passes through the
    // extended length header.
    EXPECT_EQ(apdu.data.size(), 0x0FF8);
    // Decoded directly from the data with no charset given, so the umlauts below check the default
    // one.
    const DecodeResult<PrintTextBlock> block = decodePrintTextBlock(apdu.data);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->receiptType, receipt_type::administration);
    ASSERT_EQ(block->lines.size(), 118);
    EXPECT_EQ(block->lines[34].text.trimmed(), QString::fromUtf16(u"München"));
    EXPECT_EQ(block->lines[39].text.left(8), QString::fromUtf16(u"Währung:"));
    // The APDU is complete, yet the block isn't marked as ended. A complete APDU and a finished
    // text block are separate facts.
    EXPECT_FALSE(block->ended);
}

// All PT captures back to back, as one stream, cut in pieces of every size from 1 to 64 bytes.
TEST(Captures, OneStreamOfAllTerminalMessagesCutAnywhere) {
    // The captures of the register's own commands are left out, since the loop below decodes each
    // APDU as a terminal message.
    const QStringList captures = {QStringLiteral("qwello_ff_intermediate_17.hex"),
                                  QStringLiteral("qwello_0f_preauth_ok.hex"),
                                  QStringLiteral("qwello_0f_completion_empty.hex"),
                                  QStringLiteral("qwello_d3_customer_receipt.hex"),
                                  QStringLiteral("qwello_0f_after_reversal.hex"),
                                  QStringLiteral("qwello_0f_completion_with_tlv.hex"),
                                  QStringLiteral("qwello_0f_registration_completion.hex"),
                                  QStringLiteral("qwello_0f_end_of_day.hex"),
                                  QStringLiteral("qwello_1e_abort_with_87.hex"),
                                  QStringLiteral("qwello_d3_system_configuration.hex")};
    QByteArray stream;
    QList<Apdu> expected;
    for (const QString& capture : captures) {
        stream += captureStream(capture);
        // Each capture is framed alone to get the expected list, so the test shows that neighbours
        // in a joined stream don't change the result.
        expected.append(onlyApdu(capture));
    }
    for (qsizetype piece = 1; piece <= 64; ++piece) {
        ApduReader reader;
        QList<Apdu> apdus;
        for (qsizetype at = 0; at < stream.size(); at += piece)
            apdus +=
                reader.feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at))).apdus;
        ASSERT_EQ(apdus, expected) << "pieces of " << piece;
        for (const Apdu& apdu : apdus)
            EXPECT_TRUE(decodeTerminalMessage(apdu)) << test::toHex(apdu.data.left(8)).toStdString();
    }
}

} // namespace
} // namespace vn_zvt
