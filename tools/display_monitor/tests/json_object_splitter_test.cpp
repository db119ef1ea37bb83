/*
 * Checks that the splitter's result does not depend on how the bytes are cut. A table of streams
 * is fed whole, in two pieces at each possible place, and byte by byte, and must give the same
 * objects each time. A second test looks at the state between calls, with an object still open and
 * a stray byte skipped.
 */
#include "display_monitor/json_object_splitter.h"

#include <gtest/gtest.h>

#include <functional>

using display_monitor::JsonObjectSplitter;

namespace {

// what labels a failure, bytes is the input and objects the expected result in order.
struct Stream {
    const char* what;
    QByteArray bytes;
    std::vector<QByteArray> objects;
};

// The byte-wise cuts also fall inside escapes and inside the multi-byte characters of the UTF-8
// case.
const Stream streams[] = {
    {"one object", R"({"a":1})", {R"({"a":1})"}},
    {"two back to back", R"({"a":1}{"b":[2,{"c":3}]})", {R"({"a":1})", R"({"b":[2,{"c":3}]})"}},
    {"braces and quotes inside a string", R"({"s":"}{\"]["}{"t":1})", {R"({"s":"}{\"]["})", R"({"t":1})"}},
    {"escaped backslash before the closing quote",
     R"({"s":"\\"}{"t":"{"})",
     {R"({"s":"\\"})", R"({"t":"{"})"}},
    {"UTF-8 text", "{\"n\":\"Käse 5 €\"}{}", {"{\"n\":\"Käse 5 €\"}", "{}"}},
    {"white space between", " {\"a\":{}}\n\r\t{\"b\":null} ", {R"({"a":{}})", R"({"b":null})"}},
};

// Feeds the stream in the pieces `cut` makes and collects what comes out.
std::vector<QByteArray> split(const QByteArray& bytes, const std::vector<qsizetype>& cuts) {
    JsonObjectSplitter splitter;
    std::vector<QByteArray> objects;
    qsizetype from = 0;
    // Cuts are rising offsets: 3 and 5 on 12 bytes feed 0 to 3, 3 to 5, and the rest after the
    // loop.
    for (const qsizetype cut : cuts) {
        for (QByteArray& object : splitter.feed(QByteArrayView(bytes).sliced(from, cut - from)))
            objects.push_back(std::move(object));
        from = cut;
    }
    for (QByteArray& object : splitter.feed(QByteArrayView(bytes).sliced(from)))
        objects.push_back(std::move(object));
    // Checked here so that it holds for every way of cutting.
    EXPECT_FALSE(splitter.midObject());
    EXPECT_EQ(splitter.skippedBytes(), 0);
    return objects;
}

TEST(JsonObjectSplitter, findsTheSameObjectsHoweverTheBytesArrive) {
    for (const Stream& stream : streams) {
        EXPECT_EQ(split(stream.bytes, {}), stream.objects) << stream.what << ": whole";
        // From 1 to size - 1, so neither piece is empty: a stream of 7 bytes is cut at 1 to 6.
        for (qsizetype cut = 1; cut < stream.bytes.size(); ++cut)
            EXPECT_EQ(split(stream.bytes, {cut}), stream.objects) << stream.what << ": cut at " << cut;
        std::vector<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < stream.bytes.size(); ++cut)
            everyByte.push_back(cut);
        EXPECT_EQ(split(stream.bytes, everyByte), stream.objects) << stream.what << ": byte by byte";
    }
}

TEST(JsonObjectSplitter, holdsAnUnfinishedObjectAndSkipsStrayBytes) {
    JsonObjectSplitter splitter;
    // The x counts as skipped. The brace inside the string closes nothing, so the object stays
    // open.
    EXPECT_TRUE(splitter.feed(R"(x{"a":"}")").empty());
    EXPECT_TRUE(splitter.midObject());
    // The first brace completes the held object and the second opens a new one, so one object
    // comes out and midObject is true again.
    EXPECT_EQ(splitter.feed(R"(}{)"), std::vector<QByteArray>{R"({"a":"}"})"});
    EXPECT_TRUE(splitter.midObject());
    EXPECT_EQ(splitter.skippedBytes(), 1);
}

} // namespace
