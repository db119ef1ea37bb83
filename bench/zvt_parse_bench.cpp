// What reading the terminal's two largest messages costs beside copying their bytes: a 4 KB
// receipt as a print text block 06 D3, and a status information 04 0F carrying every BMP. Each
// parse takes the bytes as they come off the socket: framing from the stream buffer, then the
// message's decoder. The reference copies the same bytes with memcpy.
#include "vn_zvt/apdu.h"
#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/print_messages.h"
#include "vn_zvt/status_information.h"
#include "vn_zvt/tlv.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace vn_zvt;

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// A customer receipt of 100 lines of 40 characters, as one text block.
QByteArray textBlockApdu() {
    QByteArray lines = bytesOf({0x09, 0x01, 0x40});
    for (int i = 0; i < 100; ++i) {
        const QByteArray line =
            QByteArray("Zeile ") + QByteArray::number(i).rightJustified(3, '0') + QByteArray(31, '.');
        lines += encodeTlv(0x07, line);
    }
    lines += bytesOf({0x09, 0x01, 0x81});
    const QByteArray objects = bytesOf({0x1F, 0x07, 0x01, 0x01}) + encodeTlv(0x25, lines);
    const QByteArray data = bytesOf({0x06}) + encodeBerLength(objects.size()) + objects;
    return *encodeApdu(Apdu{0x06, 0xD3, data});
}

// A status information with one of each BMP a payment's can carry.
QByteArray everyBmpStatusApdu() {
    QByteArray totals = bytesOf({0x02, 0x33, 0x02, 0x34});
    for (int scheme = 0; scheme < 7; ++scheme)
        totals += bytesOf({0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x58});
    QByteArray data;
    data += bytesOf({0x27, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x0B, 0x00, 0x09, 0x75, 0x37,
                     0x00, 0x09, 0x74, 0x0C, 0x22, 0x55, 0x58, 0x0D, 0x04, 0x05, 0xAA, 0x23, 0x04, 0x05,
                     0x0E, 0x24, 0xEE, 0x17, 0x00, 0x01, 0x19, 0x70, 0x22, 0xF0, 0xF9, 0x67, 0x99, 0x99,
                     0xEE, 0xEE, 0xEE, 0xEE, 0x12, 0x3F, 0x29, 0x52, 0x52, 0x35, 0x35});
    data += bytesOf({0x2A});
    data += QByteArray("804011926      ");
    data += bytesOf({0x3B}) + QByteArray("750071") + bytesOf({0x00, 0x00});
    data += bytesOf({0x3C, 0xF0, 0xF2, 0xF1}) + QByteArray("GEN.NR.:611804\r") +
            bytesOf({0x8E, 0x94, 0x81, 0x0D, 0x0A, 0x41});
    data += bytesOf({0x49, 0x09, 0x78, 0x87, 0x02, 0x31, 0x88, 0x00, 0x01, 0x23, 0x8A, 0x06});
    data += bytesOf({0x8B, 0xF1, 0xF1}) + QByteArray("MasterCard") + bytesOf({0x00});
    data += bytesOf({0x8C, 0x01, 0xA0, 0x05});
    data += bytesOf({0x60, 0xF0, 0xF5, 0xF3}) + totals;
    data += bytesOf({0x06, 0x06, 0x2F, 0x04, 0x1F, 0x12, 0x01, 0x02});
    return *encodeApdu(Apdu{0x04, 0x0F, data});
}

void parseTextBlock(benchmark::State& state) {
    const QByteArray wire = textBlockApdu();
    for (auto _ : state) {
        ApduReader reader;
        const FramedApdus framed = reader.feed(wire);
        const DecodeResult<PrintTextBlock> block = decodePrintTextBlock(framed.apdus.front().data);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
    state.counters["bytes"] = static_cast<double>(wire.size());
}

void parseStatusInformation(benchmark::State& state) {
    const QByteArray wire = everyBmpStatusApdu();
    for (auto _ : state) {
        ApduReader reader;
        const FramedApdus framed = reader.feed(wire);
        const StatusInformation information = decodeStatusInformation(framed.apdus.front().data);
        benchmark::DoNotOptimize(information);
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
    state.counters["bytes"] = static_cast<double>(wire.size());
}

// The reference: the same bytes copied once into a buffer of their size.
void copyBytes(benchmark::State& state, QByteArray (*make)()) {
    const QByteArray wire = make();
    std::vector<char> target(static_cast<std::size_t>(wire.size()));
    for (auto _ : state) {
        std::memcpy(target.data(), wire.constData(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}

} // namespace

BENCHMARK(parseTextBlock);
BENCHMARK_CAPTURE(copyBytes, textBlock, &textBlockApdu);
BENCHMARK(parseStatusInformation);
BENCHMARK_CAPTURE(copyBytes, statusInformation, &everyBmpStatusApdu);

BENCHMARK_MAIN();
