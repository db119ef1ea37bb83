#pragma once

// Byte literals and capture files for the codec tests.

#include <QByteArray>
#include <QList>
#include <QString>

#include <ostream>

// Readable failure messages for the Qt types the tests compare.
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(const QString& text, std::ostream* out);

namespace vn_zvt::test {

// "06 00 03 12 34 56" -> bytes; the text is a test's own literal, so anything else is a typo and
// fails the test that wrote it.
QByteArray hex(const char* text);
QString toHex(const QByteArray& bytes);

// A table case is shown by its name in test output; each test file brings this in with
// `using test::PrintTo;` beside its cases.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// One line of a capture file in tests/captures: direction (PT, ECR, PT-CHUNK, PT-DATA) and bytes.
struct CaptureLine {
    QString direction;
    QByteArray bytes;
};
// The lines of tests/captures/<name>; empty (with a test failure) if the file cannot be read.
QList<CaptureLine> loadCapture(const QString& name);
// All bytes of a capture's lines joined, as they arrived on the stream.
QByteArray captureStream(const QString& name);

} // namespace vn_zvt::test
