// Replays every seed and every kept crashing input of the fuzz targets through the same code
// as the fuzzers, so that a fixed fault stays fixed in the normal test suite.

#include "fuzz_entries.h"
#include "fuzz_zvt_entries.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The name is used twice: as the directory under corpus/ and regressions/, and as the suffix of
// the test's name. GoogleTest accepts only letters, digits and underscores there, and each name
// must be unique.
struct FuzzTarget {
    const char* name;
    std::function<void(const QByteArray&)> run;
};

const FuzzTarget targets[] = {
    {"pos_request", vn_fuzz::fuzzPosRequest}, {"json_readers", vn_fuzz::fuzzJsonReaders},
    {"basket_push", vn_fuzz::fuzzBasketPush}, {"zvt_stream", vn_fuzz::fuzzZvtStream},
    {"zvt_serial", vn_fuzz::fuzzZvtSerial},
};

class FuzzInputs : public testing::TestWithParam<FuzzTarget> {};

// Seeds in fuzz/corpus/<target>/, crashing inputs in fuzz/regressions/<target>/.
TEST_P(FuzzInputs, EveryKeptInputRunsThrough) {
    // A target's inputs from both directories run in one test, and `inputs` counts them together.
    // A directory that does not exist lists no files, so a target without kept crashes needs no
    // empty folder.
    const FuzzTarget& target = GetParam();
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const QDir dir(
            QStringLiteral(VN_FUZZ_DIR "/%1/%2").arg(QLatin1String(kind), QLatin1String(target.name)));
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
            QFile input(file.filePath());
            ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << file.filePath().toStdString();
            // The trace lasts until the end of this pass of the loop and adds the file's path to a
            // failure reported inside run().
            SCOPED_TRACE(file.filePath().toStdString());
            target.run(input.readAll());
            ++inputs;
        }
    }
    // Without this check a wrong path or a misspelt name would pass with nothing replayed.
    EXPECT_GT(inputs, 0) << "no seed found for " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                             return std::string(info.param.name);
                         });

// Checks the parts that are normalised: the method is upper-cased, the query stays in `target` but
// not in `encodedPath`, and the header is found in lower case with spaces around its value. The
// body {"a":1} is 7 bytes long, as the header says.
TEST(FuzzRequestBytes, ReadsMethodPathLengthAndBody) {
    const vn_vedavodo::PosHttpRequest request = vn_fuzz::posHttpRequestFromBytes(
        "post /T1/transaction_start?x=1 HTTP/1.1\r\ncontent-length:  7 \r\n\r\n{\"a\":1}");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.encodedPath, "/T1/transaction_start");
    EXPECT_EQ(request.target, "/T1/transaction_start?x=1");
    EXPECT_EQ(request.contentLength, 7);
    EXPECT_EQ(request.body, "{\"a\":1}");
}

} // namespace
