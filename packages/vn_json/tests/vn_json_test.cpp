/*
 * Pins down how the field readers, the number parsers, the writer and the depth check treat good,
 * odd and broken input. Many cases are rows of input and expected result, so a new rule usually
 * needs just another row. Several reader cases pass a distinctive default such as 3 or 9600;
 * getting it back shows that the field was refused or absent rather than read as zero. The locale
 * test changes state of the whole process and puts it back at its end.
 */
#include "vn_json/vn_json_impl.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

using vn_json::Json;

namespace {

// `json` is the raw text of a whole document, and the test reads its "price" entry. `orValue` is
// the default handed to the reader.
struct IntCase {
    const char* json;
    std::int64_t orValue;
    std::int64_t expected;
};

class IntFromJson : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntFromJson, readsIntegersAndIntegerTextOnly) {
    const auto& c = GetParam();
    EXPECT_EQ(vn_json::intFromJson(Json::parse(c.json), "price", c.orValue), c.expected) << c.json;
}

// Numbers are judged by their written form: 1250.0 is written with its point and 1e3 becomes
// 1000.0, so both are refused although their values are whole. The text "0x1F" is 16 + 15 = 31.
// The twenty-digit text exceeds 64 bits and gives the default, as does a document that is an array
// and has no keys at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntFromJson,
    ::testing::Values(IntCase{R"({"price":"1250"})", 0, 1250}, IntCase{R"({"price":1250})", 0, 1250},
                      IntCase{R"({"price":12.5})", 0, 0}, IntCase{R"({"price":1250.0})", 0, 0},
                      IntCase{R"({"price":1e3})", 7, 7}, IntCase{R"({"price":" -42 "})", 0, -42},
                      IntCase{R"({"price":"0x1F"})", 0, 31}, IntCase{R"({"price":"12,5"})", 3, 3},
                      IntCase{R"({"price":true})", 3, 3}, IntCase{R"({"price":null})", 3, 3},
                      IntCase{R"({"price":"99999999999999999999"})", 3, 3}, IntCase{R"({})", 9600, 9600},
                      IntCase{R"([1,2])", 5, 5}));

TEST(IntOrNullFromJson, tellsAbsentFromZero) {
    // A stored 0 comes back as an optional holding 0, while unreadable text and a missing key both
    // come back empty.
    EXPECT_EQ(vn_json::intOrNullFromJson(Json::parse(R"({"a":0})"), "a"), 0);
    EXPECT_EQ(vn_json::intOrNullFromJson(Json::parse(R"({"a":"x"})"), "a"), std::nullopt);
    EXPECT_EQ(vn_json::intOrNullFromJson(Json::parse(R"({})"), "a"), std::nullopt);
}

TEST(BoolFromJson, acceptsIntegersAndBooleans) {
    const auto read = [](const char* text, bool orValue = false) {
        return vn_json::boolFromJson(Json::parse(text), "k", orValue);
    };
    EXPECT_TRUE(read(R"({"k":1})"));
    EXPECT_TRUE(read(R"({"k":-3})"));
    // The default is the opposite of the expected result here, so a reader that merely returned
    // the default would fail.
    EXPECT_FALSE(read(R"({"k":0})", true));
    EXPECT_FALSE(read(R"({"k":"true"})"));
    EXPECT_TRUE(read(R"({"k":null})", true));
    // 1.0 is stored as a floating-point number, which is not accepted as a flag; the true seen
    // here is the default.
    EXPECT_TRUE(read(R"({"k":1.0})", true));
    EXPECT_FALSE(read(R"({"k":false})", true));
}

TEST(StringAndDoubleFromJson, mistypedValuesGiveDefaults) {
    const Json json = Json::parse(R"({"id":17,"name":"Müller","d1":5,"d2":"5","d3":5.5,"d4":"x"})");
    // The number 17 is not turned into the text "17": string fields take JSON strings only. The
    // number fields below are more lenient and read "5" like 5.
    EXPECT_EQ(vn_json::stringFromJson(json, "id"), QString());
    EXPECT_EQ(vn_json::stringFromJson(json, "name"), QStringLiteral("Müller"));
    EXPECT_EQ(vn_json::stringFromJson(json, "missing", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "d1"), 5.0);
    EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "d2"), 5.0);
    EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "d3"), 5.5);
    EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "d4"), 0.0);
}

TEST(DateTimeFromJson, readsIsoTextAsLocalTimeAndFallsBackToNow) {
    const Json json =
        Json::parse(R"({"local":"2024-03-01T12:30:45.123456","utc":"2024-03-01T12:30:45Z","n":5})");
    const QDateTime local = vn_json::dateTimeFromJson(json, "local");
    // The six fraction digits are cut to milliseconds, so .123456 becomes 123.
    EXPECT_EQ(local, QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45, 123), Qt::LocalTime));
    EXPECT_EQ(vn_json::dateTimeFromJson(json, "utc").toUTC(),
              QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45), Qt::UTC));
    // The fallback is the clock time at the call, which cannot be predicted exactly, so it is
    // enclosed between a reading before and one after.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime fallback = vn_json::dateTimeFromJson(json, "n");
    EXPECT_GE(fallback, before);
    EXPECT_LE(fallback, QDateTime::currentDateTime());
}

TEST(ListFromJson, oneBadElementEmptiesTheList) {
    // Declared as a std::function because the list readers deduce their element type from it,
    // which does not work with a bare lambda.
    const std::function<std::int64_t(const Json&)> asInt = [](const Json& value) {
        if (!value.is_number_integer())
            throw std::invalid_argument("not an integer");
        return value.get<std::int64_t>();
    };
    const Json json = Json::parse(R"({"good":[1,2,3],"bad":[1,"x",3],"empty":[],"obj":{}})");
    EXPECT_EQ(vn_json::listFromJson(json, "good", asInt), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(vn_json::listFromJson(json, "bad", asInt).empty());
    EXPECT_EQ(vn_json::listOrNullFromJson(json, "missing", asInt), std::nullopt);
    EXPECT_EQ(vn_json::listOrNullFromJson(json, "obj", asInt), std::nullopt);
    // An empty list is a present value and has to stay distinguishable from a missing or mistyped
    // entry.
    const auto empty = vn_json::listOrNullFromJson(json, "empty", asInt);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(DumpJson, keepsOrderAndFloatForm) {
    Json json = Json::object();
    json["z"] = 5.0;
    json["a"] = 12;
    // The single byte FF is not valid UTF-8 and comes out as the replacement character U+FFFD,
    // which is EF BF BD in UTF-8.
    json["bad"] = std::string("\xff");
    EXPECT_EQ(vn_json::dumpJson(json), "{\"z\":5.0,\"a\":12,\"bad\":\"\xEF\xBF\xBD\"}");
}

// Received text that nests deeper than the limit is refused before parsing; brackets inside
// strings, escaped quotes and closed levels do not count.
TEST(NestsDeeperThan, countsOnlyOpenLevelsOutsideStrings) {
    const std::string atLimit = std::string(3, '[') + std::string(3, ']');
    const struct {
        std::string text;
        bool tooDeep;
    } cases[] = {
        {atLimit, false},
        {"[[[[]]]]", true},
        {"[[[", false},
        {"[[[{", true},
        {R"({"a":"[[[[[[","b":[1]})", false},
        {R"({"a":"\"[[[[[","b":[1]})", false},
        {"[[]][[]][[]][[]]", false},
        {"]]]][[[[", true},
    };
    // With a limit of 3, three open levels pass and the fourth is refused, even if the text is
    // never closed. Surplus closing brackets earn no credit: "]]]][[[[" still counts four levels.
    for (const auto& c : cases)
        EXPECT_EQ(vn_json::nestsDeeperThan(c.text, 3), c.tooDeep) << c.text;
    // The limit itself is allowed: exactly maxNestingDepth open levels pass.
    EXPECT_FALSE(vn_json::nestsDeeperThan(std::string(vn_json::maxNestingDepth, '{')));
    EXPECT_TRUE(vn_json::nestsDeeperThan(std::string(100000, '[')));
}

} // namespace

// The numbers of the POS and of the display read the same whatever language the computer runs
// in: under a German or French locale the C library's decimal separator is a comma.
TEST(NumbersFromJson, doNotDependOnTheComputersLocale) {
    // Copied into a string because setlocale returns a pointer to storage that later calls may
    // overwrite; the name is needed again for restoring at the end.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(name);
        if (std::setlocale(LC_ALL, name) == nullptr) {
            // The test command generates these locales and fails without them; a developer's
            // machine may lack them.
            if (std::getenv("VN_REQUIRE_LOCALES") != nullptr)
                ADD_FAILURE() << "locale " << name << " is not installed";
            continue;
        }
        // Parsed inside the loop so that the JSON library's own number reading also runs under
        // each locale.
        const vn_json::Json json =
            vn_json::Json::parse(R"({"price":12.5,"text":"4.99","exp":"1e-2","int":7})");
        EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "price"), 12.5);
        EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "text"), 4.99);
        EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "exp"), 0.01);
        EXPECT_DOUBLE_EQ(vn_json::doubleFromJson(json, "int"), 7.0);
        EXPECT_EQ(vn_json::parseDoubleText("4,99"), std::nullopt) << "a comma is no decimal point in JSON";
        EXPECT_EQ(vn_json::dumpJson(vn_json::Json{{"total", 4.99}}), R"({"total":4.99})");
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST(ParseDoubleText, readsDecimalNotationOnly) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5},
        {" -0.25 ", -0.25},
        {"+3", 3.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"1e-400", 0.0},
        {"1e400", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5x", std::nullopt},
        {"inf", std::nullopt},
    };
    // "1e-400" is too small for a double and counts as zero, while "1e400" is too large and counts
    // as no number. NaN could not be a row here, since it does not compare equal to itself.
    for (const auto& c : cases)
        EXPECT_EQ(vn_json::parseDoubleText(c.text), c.value) << c.text;
}
