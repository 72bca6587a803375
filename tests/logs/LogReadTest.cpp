#include "LogBench.h"

#include "bootloader/BootloaderSwitch.h"
#include "nfc/MailboxExchange.h"

#include <QProgressBar>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

TEST(LogRead, WalkOrdersEndWithAllLogReceivedAndTheApplicationRunning)
{
    struct Case {
        std::uint32_t writeAddress;
        bool pastToNow;
        QList<int> blocks;
    } cases[] = {
        {10240, true, range(22, 545)},
        {12000, true, range(26, 545) + range(21, 25)},
        {12000, false, range(24, 21) + range(545, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.writeAddress << (c.pastToNow ? " past to now" : " now to past"));
        LogBench b({.writeAddress = c.writeAddress});
        b.receive(c.pastToNow);
        ASSERT_TRUE(b.runRead());
        EXPECT_EQ(b.blocksRequested(), c.blocks);
        const QStringList log = b.logTexts();
        EXPECT_TRUE(log.contains("Start Get Log..."));
        EXPECT_TRUE(log.contains("Bootloader switched."));
        EXPECT_EQ(log.last(), "All Log Received.");
        EXPECT_TRUE(b.settle());
        EXPECT_FALSE(b.detector.bootloaderMode());
        EXPECT_EQ(b.detector.block0Words().last().toHex(), "55880000");
        // Every block shown: 15 rows each, block 545 one fewer.
        const int rows = 15 * int(c.blocks.size()) - (c.blocks.contains(545) ? 4 : 0);
        EXPECT_EQ(b.page().table().shownRows(), rows);
        EXPECT_EQ(b.page().chart().pointCount(0), rows);
        EXPECT_EQ(b.window->FlagStartGetLog, 0);
        EXPECT_FALSE(b.window->busy());
    }
}

} // namespace
} // namespace zt::test
