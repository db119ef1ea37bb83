/*
 * These tests check identifiers at two levels. VnUuid runs on an in-memory store, to show how the
 * six node bytes are chosen, kept and reused. UuidV1Generator runs alone with a clock the test
 * sets, so that the exact timestamp digits can be computed and compared.
 */
#include "memory_key_value_store.h"
#include "vn_uuid/vn_uuid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using vn_storage_repository::VnStorageRepository;
using vn_uuid::UuidV1Generator;
using vn_uuid::VnUuid;

namespace {

// Must build the same keys as VnUuid::nodeId(), or the tests would look at entries the code never
// touches.
QString nodeKey(int i) {
    return QStringLiteral("uuid_nodeid_b") + QString::number(i);
}

TEST(VnUuid, firstIdentifierChoosesAndKeepsTheNodeBytes) {
    MemoryKeyValueStore store;
    VnStorageRepository repository(store);
    VnUuid uuid(repository);
    const QString first = uuid.v1();
    QString expectedNode;
    for (int i = 0; i < 6; ++i) {
        const qint64 byte = store.values.value(nodeKey(i)).value<qint64>();
        ASSERT_GE(byte, 0);
        ASSERT_LE(byte, 255);
        // Two digits with a leading zero, as in the identifier: byte 10 becomes "0a".
        expectedNode += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    EXPECT_TRUE(first.endsWith(expectedNode)) << first.toStdString();
    EXPECT_TRUE(uuid.v1().endsWith(expectedNode));
}

TEST(VnUuid, presetBytesAreUsedAndOnlyUnchosenOnesReplaced) {
    MemoryKeyValueStore store;
    for (int i = 0; i < 6; ++i)
        store.values.insert(nodeKey(i), QVariant::fromValue<qint64>(i + 1));
    // A negative value marks a byte as not chosen yet, so only byte 3 may be replaced.
    store.values.insert(nodeKey(3), QVariant::fromValue<qint64>(-1));
    VnStorageRepository repository(store);
    VnUuid uuid(repository);
    const QString id = uuid.v1();
    // The node group starts at character 24 with two digits per byte: bytes 0 to 2 fill 24 to 29,
    // byte 3 fills 30 and 31, bytes 4 and 5 the rest.
    EXPECT_EQ(id.mid(24, 6), QStringLiteral("010203")) << id.toStdString();
    EXPECT_EQ(id.mid(32), QStringLiteral("0506"));
    const qint64 chosen = store.values.value(nodeKey(3)).value<qint64>();
    EXPECT_GE(chosen, 0);
    EXPECT_EQ(id.mid(30, 2), QStringLiteral("%1").arg(chosen, 2, 16, QLatin1Char('0')));
}

TEST(UuidV1Generator, formVersionVariantAndOrderWithinOneMillisecond) {
    std::int64_t now = 1700000000000;
    // The clock is captured by reference, so changing `now` later moves the generator's time.
    UuidV1Generator generator([&now] { return now; });
    const UuidV1Generator::Node node{1, 2, 3, 4, 5, 6};
    // The third group must begin with version digit 1, and the fourth with 8, 9, a or b, which
    // carry the variant bits.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-010203040506$"));
    const QString a = generator.generate(node);
    const QString b = generator.generate(node);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.mid(19, 4), b.mid(19, 4)); // same clock sequence while the clock moves forward
    // time_low is the low 32 bits of the 100 ns count since 1582-10-15
    const std::uint64_t ticks = (1700000000000ULL + 12219292800000ULL) * 10000ULL;
    EXPECT_EQ(a.left(8), QStringLiteral("%1").arg(ticks & 0xffffffffULL, 8, 16, QLatin1Char('0')));
    // The clock stood still between the two calls, so the second identifier is exactly one 100 ns
    // step later.
    EXPECT_EQ(b.left(8), QStringLiteral("%1").arg((ticks + 1) & 0xffffffffULL, 8, 16, QLatin1Char('0')));

    now -= 5; // clock runs backwards
    const QString c = generator.generate(node);
    // Characters 19 to 22 are the clock sequence group, which must change once time steps back.
    EXPECT_NE(c.mid(19, 4), a.mid(19, 4));
}

} // namespace
