#include "core/app/single_instance.h"
#include "test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vn_vedavodo::SingleInstance;
using namespace std::chrono_literals;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }

    // Starts the helper on `dataFolder`; what it printed first ("first", "another", ...).
    QByteArray startChild(const QString& dataFolder) {
        child.setProgram(QStringLiteral(VN_SINGLE_INSTANCE_CHILD));
        child.setArguments({dataFolder, locks.path()});
        child.start();
        output.clear();
        vn::test::waitUntil([&] {
            output += child.readAllStandardOutput();
            return output.contains('\n');
        });
        return output.left(output.indexOf('\n'));
    }

    QTemporaryDir locks;
    QTemporaryDir data;
    QProcess child;
    QByteArray output;
};

TEST_F(SingleInstanceTest, oneHolderPerDataFolderAndTheLockIsFreedWithIt) {
    auto first = std::make_unique<SingleInstance>(data.path(), locks.path());
    SingleInstance second(data.path(), locks.path());
    SingleInstance otherFolder(data.filePath(QStringLiteral("other")), locks.path());
    EXPECT_EQ(first->claim(), SingleInstance::Claim::first);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::another);
    EXPECT_EQ(otherFolder.claim(), SingleInstance::Claim::first);
    EXPECT_EQ(second.lockFilePath(), first->lockFilePath());
    EXPECT_NE(otherFolder.lockFilePath(), first->lockFilePath());
    EXPECT_NE(otherFolder.serverName(), first->serverName());

    first.reset();
    EXPECT_EQ(second.claim(), SingleInstance::Claim::first);
}

// A later start in another process brings the holder to the front; a holder killed with SIGKILL
// leaves its lock file behind, and the next start takes it over.
TEST_F(SingleInstanceTest, aSecondStartAsksTheFirstToTheFrontAndAKilledHolderDoesNotBlock) {
    ASSERT_EQ(startChild(data.path()), "first");
    SingleInstance later(data.path(), locks.path());
    EXPECT_EQ(later.claim(), SingleInstance::Claim::another);
    EXPECT_TRUE(later.askToComeToFront());
    ASSERT_TRUE(vn::test::waitUntil([&] {
        output += child.readAllStandardOutput();
        return output.contains("front");
    }));

    child.kill();
    ASSERT_TRUE(child.waitForFinished(5000));
    ASSERT_TRUE(QFile::exists(later.lockFilePath()));
    EXPECT_EQ(later.claim(), SingleInstance::Claim::first);
    EXPECT_EQ(startChild(data.path()), "another");
}

TEST_F(SingleInstanceTest, aLockThatCannotBeWrittenLetsTheAppRunUnchecked) {
    // The lock's folder is a file: nothing can be created in it, not even by root.
    QFile blocker(data.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance instance(data.path(), blocker.fileName());
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::unchecked);
}

} // namespace
