/*
 * Builds the byte sequences the cash register sends. Each bytes() joins its fields in wire order
 * and hands them to encodeShortApdu with the class and instruction. The fields come from already
 * checked value types, so no builder has a failure path.
 */
#include "vn_zvt/ecr_commands.h"

#include "vn_zvt/apdu.h"
#include "vn_zvt/bmp.h"
#include "vn_zvt/tlv.h"

namespace vn_zvt {

namespace {

constexpr quint8 commandClass = 0x06;
constexpr quint8 tagPermittedCommands = 0x26; // list of commands the ECR accepts from the terminal
constexpr quint8 tagCommand = 0x0A;
// Two raw bytes without a terminator, so the size is passed explicitly where they are used. The
// cast is needed because D3 does not fit a signed char inside braces.
const char printTextBlock[] = {0x06, char(0xD3)};

// Writes no length and checks none, so it suits only fixed-length BMPs whose value already has the
// right size.
QByteArray withId(quint8 id, const QByteArray& value) {
    return QByteArray(1, char(id)) + value;
}

} // namespace

QByteArray Registration::bytes() const {
    QByteArray data = password.bcd();
    data.append(char(configByte));
    // The currency goes in without an id, so its place directly after the config byte is what
    // identifies it. Optional fields must follow it.
    data.append(currency.bcd());
    if (serviceByte)
        data.append(withId(bmp::serviceByte, QByteArray(1, char(*serviceByte))));
    if (requestTextBlocks) {
        const QByteArray commands = encodeTlv(tagCommand, QByteArrayView(printTextBlock, 2));
        // Built from the inside out: command, list, container. The dereference holds because BMP
        // 06 is in the table and its BER branch refuses no size.
        data.append(*encodeBmp(bmp::tlv, encodeTlv(tagPermittedCommands, commands)));
    }
    return encodeShortApdu(commandClass, 0x00, data);
}

QByteArray Authorization::bytes() const {
    QByteArray data = withId(bmp::amount, amount.bcd());
    if (currency)
        data.append(withId(bmp::currency, currency->bcd()));
    return encodeShortApdu(commandClass, 0x01, data);
}

QByteArray Reversal::bytes() const {
    QByteArray data = password.bcd() + withId(bmp::receiptNumber, receiptNumber.bcd());
    if (amount)
        data.append(withId(bmp::amount, amount->bcd()));
    return encodeShortApdu(commandClass, 0x30, data);
}

QByteArray Refund::bytes() const {
    QByteArray data = password.bcd() + withId(bmp::amount, amount.bcd());
    if (currency)
        data.append(withId(bmp::currency, currency->bcd()));
    return encodeShortApdu(commandClass, 0x31, data);
}

QByteArray RepeatReceipt::bytes() const {
    QByteArray data = password.bcd();
    if (serviceByte)
        data.append(withId(bmp::serviceByte, QByteArray(1, char(*serviceByte))));
    return encodeShortApdu(commandClass, 0x20, data);
}

QByteArray EndOfDay::bytes() const {
    return encodeShortApdu(commandClass, 0x50, password.bcd());
}

QByteArray StatusEnquiry::bytes() const {
    QByteArray data;
    // A service byte set without a password is left out silently, and the command then goes out
    // with no data.
    if (password) {
        data = password->bcd();
        if (serviceByte)
            data.append(withId(bmp::serviceByte, QByteArray(1, char(*serviceByte))));
    }
    return encodeShortApdu(0x05, 0x01, data);
}

QByteArray abortCommand() {
    return encodeShortApdu(commandClass, 0xB0, {});
}

QByteArray logOffCommand() {
    return encodeShortApdu(commandClass, 0x02, {});
}

QByteArray positiveAcknowledgement() {
    return encodeShortApdu(0x80, 0x00, {});
}

// The error id takes the instruction's place in the header, so the data stays empty.
QByteArray negativeAcknowledgement(quint8 errorId) {
    return encodeShortApdu(0x84, errorId, {});
}

} // namespace vn_zvt
