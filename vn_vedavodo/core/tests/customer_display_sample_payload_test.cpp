/*
 * Checks the sample basket update made for the customer display, both as JSON text and as a typed
 * payload. The text is parsed, read into an UpdateBasketPayload and written out again, which shows
 * what is read and which members are dropped on the way. The typed sample is checked for its
 * optional public file and its image URLs. The cases share a fixture that builds the id generator
 * on a repository over an in-memory store.
 */
#include "core/services/customer_display_sample_payload.h"
#include "memory_key_value_store.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using vn_json::Json;
using vn_vedavodo::customerDisplayJsonPayload;
using vn_vedavodo::customerDisplaySamplePayload;

namespace {

class CustomerDisplaySamplePayloadTest : public ::testing::Test {
protected:
    // Declaration order matters: repository is built from store and ids from repository, so each
    // must exist before the next.
    MemoryKeyValueStore store;
    vn_storage_repository::VnStorageRepository repository{store};
    vn_uuid::VnUuid ids{repository};
};

TEST_F(CustomerDisplaySamplePayloadTest, readsCompletelyAndIsWrittenWithoutTheUnreadMembers) {
    const Json sample = Json::parse(customerDisplayJsonPayload(ids).toStdString());
    EXPECT_EQ(sample.at("action"), "updateBasket");
    EXPECT_TRUE(sample.at("payload").contains("payments"));

    const rodezer_ododod::UpdateBasketPayload payload(sample.at("payload"));
    ASSERT_TRUE(payload.valid());
    // Fatal, because the loop below indexes all 11 lines.
    ASSERT_EQ(payload.basket.models.size(), 11U);
    ASSERT_EQ(payload.basket.vouchers.size(), 1U);
    EXPECT_EQ(payload.basket.vouchers[0].amount, -10.0);
    EXPECT_EQ(payload.basket.loyaltySystem.points.overall, 934);
    EXPECT_EQ(payload.order.amount.value, 34.13);
    EXPECT_EQ(payload.order.currency, QStringLiteral("EUR"));
    EXPECT_FALSE(payload.paymentQrCodeUrl.isEmpty());

    // Boxes and menu slots line by line (nothing = -1), as the display groups them.
    const std::vector<std::int64_t> boxes{-1, 0, -1, 981, 981, 981, 981, 981, 981, -1, -1};
    const std::vector<int> menuSlotCounts{-1, -1, -1, -1, -1, -1, 3, -1, 1, 3, -1};
    for (std::size_t i = 0; i < 11; ++i) {
        const auto& line = payload.basket.models[i];
        EXPECT_EQ(line.boxId.value_or(-1), boxes[i]) << "line " << i + 1;
        EXPECT_EQ(line.menuSlots ? int(line.menuSlots->size()) : -1, menuSlotCounts[i]) << "line " << i + 1;
    }

    const Json written = payload.toJson();
    EXPECT_FALSE(written.contains("payments"));
    EXPECT_FALSE(written.at("basket").contains("doCutAll"));
    for (const Json& line : written.at("basket").at("models")) {
        EXPECT_TRUE(line.contains("box_id"));
        EXPECT_TRUE(line.contains("menuSlots"));
    }
}

TEST_F(CustomerDisplaySamplePayloadTest, publicFilesOnlyWhenAsked) {
    EXPECT_TRUE(customerDisplaySamplePayload(ids, false).order.publicFileUrls.empty());

    const auto files = customerDisplaySamplePayload(ids, true).order.publicFileUrls;
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].type, QStringLiteral("ticket"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^https://.+/[0-9a-f]{40}\\.pdf$")).match(files[0].url).hasMatch())
        << files[0].url.toStdString();
}

TEST_F(CustomerDisplaySamplePayloadTest, everyCallHasThreeNewImages) {
    // The third group must start with 1, which marks a version 1 (time-based) UUID.
    const QRegularExpression imageUrl(QStringLiteral(
        "^https://[^/]+/seed/[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}/600/800$"));
    QSet<QString> seen;
    for (int call = 0; call < 2; ++call) {
        const auto images = customerDisplaySamplePayload(ids).store.images;
        ASSERT_EQ(images.size(), 3U);
        for (const QString& image : images) {
            EXPECT_TRUE(imageUrl.match(image).hasMatch()) << image.toStdString();
            seen.insert(image);
        }
    }
    // Two calls with three images each give 6 only if no URL repeats, within a call or between
    // them.
    EXPECT_EQ(seen.size(), 6);
}

} // namespace
