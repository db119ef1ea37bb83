// What the serial transport adds to a card payment whose customer and merchant receipts are about
// 2 KB each: the same payment against the stand-in terminal over TCP on loopback and over the
// serial line on a pseudo-terminal, one after the other, several times. A pseudo-terminal does
// not hold bytes back to the baud rate, so the difference between the two is the transport's own
// time (framing, CRC, the ACK turn after every frame), which is set beside the time the bytes
// themselves need on a real line at 9600 baud (10 bits a byte). The CPU time of framing and
// deframing every frame of the payment is measured on its own as well.
//   zvt_serial_bench [runs, default 20]

#include "vn_zvt/apdu_reader.h"
#include "vn_zvt/serial_frame.h"
#include "vn_zvt/serial_link.h"
#include "vn_zvt/tcp_link.h"
#include "vn_zvt/zvt_session.h"
#include "zvt_terminal_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vn_zvt;
using simulator::SimulatorOptions;
using simulator::TerminalSimulator;

namespace {

constexpr int receiptLines = 50; // about 2 KB per receipt
constexpr double baud = 9600;

struct Traffic {
    QList<QByteArray> toTerminal; // APDUs the cash register sent
    QList<QByteArray> fromTerminal;
};

// One payment; returns its wall time in microseconds, or -1.
qint64 pay(const LinkFactory& makeLink, Traffic* traffic) {
    SessionSettings settings;
    settings.password = Password::fromDigits(u"123456");
    settings.t3 = std::chrono::seconds(5);
    const LinkFactory counting = [&makeLink, traffic]() {
        std::unique_ptr<ZvtLink> link = makeLink();
        if (traffic)
            QObject::connect(link.get(), &ZvtLink::received, [traffic](const Apdu& apdu) {
                traffic->fromTerminal.append(*encodeApdu(apdu));
            });
        return link;
    };
    ZvtSession session(settings, counting);
    std::optional<SessionResult> result;
    QEventLoop loop;
    QObject::connect(&session, &ZvtSession::statusInformation, [&session] { session.acknowledgeStatus(); });
    QObject::connect(&session, &ZvtSession::finished, [&](const SessionResult& r) {
        result = r;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    session.startPayment(*Amount::fromCents(1234));
    loop.exec();
    const qint64 micros = clock.nsecsElapsed() / 1000;
    if (!result || result->outcome != SessionOutcome::Completed)
        return -1;
    return micros;
}

qint64 median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void settle() {
    // Lets the simulator read the last answer of a run before the next one starts.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("vn.zvt.info=false\nvn.zvt.debug=false"));
    const int runs = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 20;

    SimulatorOptions tcpOptions;
    tcpOptions.port = 0;
    tcpOptions.extraReceiptLines = receiptLines;
    TerminalSimulator tcpTerminal(tcpOptions);
    QTemporaryDir dir;
    SimulatorOptions serialOptions = tcpOptions;
    serialOptions.serialPath = dir.filePath(QStringLiteral("ttyZVT"));
    TerminalSimulator serialTerminal(serialOptions);
    if (!tcpTerminal.listen() || !serialTerminal.listen()) {
        std::fprintf(stderr, "zvt_serial_bench: the stand-in terminal did not start\n");
        return 1;
    }
    const LinkFactory tcp = [port = tcpTerminal.port()] {
        return std::make_unique<TcpLink>(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(2));
    };
    SerialSettings serialSettings;
    serialSettings.portName = serialOptions.serialPath;
    const LinkFactory serial = serialLinkFactory(serialSettings);

    // One run to learn the traffic.
    Traffic traffic;
    if (pay(serial, &traffic) < 0) {
        std::fprintf(stderr, "zvt_serial_bench: the payment over the serial line did not complete\n");
        return 1;
    }
    settle();
    for (const Apdu& apdu : serialTerminal.received())
        traffic.toTerminal.append(*encodeApdu(apdu));

    std::vector<qint64> tcpTimes;
    std::vector<qint64> serialTimes;
    for (int i = 0; i < runs; ++i) {
        tcpTimes.push_back(pay(tcp, nullptr));
        settle();
        serialTimes.push_back(pay(serial, nullptr));
        settle();
    }
    if (std::count(tcpTimes.begin(), tcpTimes.end(), -1) ||
        std::count(serialTimes.begin(), serialTimes.end(), -1)) {
        std::fprintf(stderr, "zvt_serial_bench: a payment did not complete\n");
        return 1;
    }

    // Bytes on the line: the APDUs themselves, and with frames (start, end, CRC, doubled 10) and
    // the ACK byte for each frame.
    qint64 apduBytes = 0;
    qint64 lineBytes = 0;
    QList<QByteArray> frames;
    for (const QList<QByteArray>* list : {&traffic.toTerminal, &traffic.fromTerminal})
        for (const QByteArray& apdu : *list) {
            apduBytes += apdu.size();
            frames.append(encodeSerialFrame(apdu));
            lineBytes += frames.last().size() + 1;
        }
    qint64 largest = 0;
    for (const QByteArray& apdu : traffic.fromTerminal)
        largest = std::max<qint64>(largest, apdu.size());

    // CPU time of framing and deframing all of them.
    constexpr int cpuRounds = 2000;
    QElapsedTimer cpuClock;
    cpuClock.start();
    qsizetype sink = 0;
    for (int round = 0; round < cpuRounds; ++round) {
        SerialDeframer deframer;
        for (const QList<QByteArray>* list : {&traffic.toTerminal, &traffic.fromTerminal})
            for (const QByteArray& apdu : *list)
                sink += deframer.feed(encodeSerialFrame(apdu), 0).size();
    }
    const double cpuMicros = double(cpuClock.nsecsElapsed()) / 1000.0 / cpuRounds;

    const double lineMs = double(apduBytes) * 10 * 1000 / baud;
    const double frameExtraMs = double(lineBytes - apduBytes) * 10 * 1000 / baud;
    const double tcpMs = double(median(tcpTimes)) / 1000;
    const double serialMs = double(median(serialTimes)) / 1000;
    const double addedMs = std::max(0.0, serialMs - tcpMs);

    std::printf(
        "payment with two receipts of %d extra lines (largest APDU %lld bytes), %d runs, %zu frames\n",
        receiptLines, static_cast<long long>(largest), runs, static_cast<size_t>(frames.size()));
    std::printf("APDU bytes both ways:                    %lld\n", static_cast<long long>(apduBytes));
    std::printf("bytes on a serial line (frames + ACKs):  %lld (+%.1f %%)\n",
                static_cast<long long>(lineBytes), 100.0 * double(lineBytes - apduBytes) / double(apduBytes));
    std::printf("line time of the APDU bytes at 9600 baud: %8.1f ms\n", lineMs);
    std::printf("  + frame bytes and ACKs on the line:     %8.1f ms  (%.1f %% of the line time)\n",
                frameExtraMs, 100.0 * frameExtraMs / lineMs);
    std::printf("payment over TCP loopback (median):       %8.2f ms\n", tcpMs);
    std::printf("payment over the pseudo-terminal (median): %7.2f ms\n", serialMs);
    std::printf("  serial transport's own added time:      %8.2f ms  (%.2f %% of the line time)\n", addedMs,
                100.0 * addedMs / lineMs);
    std::printf("  of it CPU for framing, CRC, deframing:  %8.3f ms\n", cpuMicros / 1000);
    std::printf("overhead beside the line time: %.1f %% (frame bytes, ACKs and the transport's own time)%s\n",
                100.0 * (frameExtraMs + addedMs) / lineMs, sink < 0 ? " " : "");
    return 0;
}
