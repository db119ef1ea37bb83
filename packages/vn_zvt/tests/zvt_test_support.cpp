/*
 * Turns hex literals and capture files into the byte arrays the codec tests feed in, and prints
 * such values readably when a comparison fails. Both sources go through hex(), so a typo in a
 * capture file fails a test just as one in a literal does.
 */
#include "zvt_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

// Stands in the global namespace, where gtest's lookup by argument type finds it for Qt's classes.
void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '[' << vn_zvt::test::toHex(bytes).toStdString() << ']';
}

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vn_zvt::test {

QByteArray hex(const char* text) {
    const QByteArray compact = QByteArray(text).replace(' ', QByteArray());
    // fromHex() skips characters that are not hex digits, so a typo shows only as a result that is
    // too short.
    const QByteArray bytes = QByteArray::fromHex(compact);
    EXPECT_EQ(bytes.size() * 2, compact.size()) << "not a hex literal: " << text;
    return bytes;
}

QString toHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QList<CaptureLine> loadCapture(const QString& name) {
    QFile file(QStringLiteral(VN_ZVT_CAPTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read capture " << name.toStdString();
        return {};
    }
    QList<CaptureLine> lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype space = line.indexOf(' ');
        lines.append({QString::fromLatin1(line.left(space)), hex(line.mid(space + 1).constData())});
    }
    return lines;
}

QByteArray captureStream(const QString& name) {
    QByteArray stream;
    for (const CaptureLine& line : loadCapture(name))
        stream += line.bytes;
    return stream;
}

} // namespace vn_zvt::test
