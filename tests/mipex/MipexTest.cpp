/*
 * Checks the MIPEX gas module path. A command is encoded as a length byte, its characters and a
 * carriage return; a span command is built from a reference; and the count-prefixed reply is
 * turned into text. The page tests type into commandEdit, click sendButton on a DeviceBench window
 * and capture the request with requestsOf. They then check the answer field, the operation log and
 * what the simulated module received. SimMipex is tested on its own for the zero and span
 * calibration.
 */
#include "device/TMDIChild.h"
#include "mipex/MipexCommand.h"
#include "mipex/MipexPage.h"
#include "nfc/CommandNumbers.h"
#include "sim/SimMipex.h"
#include "support/DeviceBench.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

TEST(MipexCommand, RequestPayloadIsLengthCharactersAndCarriageReturn)
{
    // The length byte counts the characters and the carriage return: ZERO2 plus CR gives 6. An
    // empty command still sends a length of 1 and the CR.
    EXPECT_EQ(mipex::encodeCommand(QStringLiteral("ZERO2")), QByteArray::fromHex("065A45524F320D"));
    EXPECT_EQ(mipex::encodeCommand(QString()), QByteArray::fromHex("010D"));
}

TEST(MipexCommand, SpanCommandIsPaddedToFourDigitsAndCapped)
{
    // The reference is zero-padded to four digits, and anything from 10000 up is sent as 9999.
    const std::pair<int, const char*> cases[] = {
        {224, "CALB 0224"}, {50, "CALB 0050"}, {0, "CALB 0000"},
        {9999, "CALB 9999"}, {10000, "CALB 9999"}, {12000, "CALB 9999"},
    };
    for (const auto& [reference, text] : cases)
        EXPECT_EQ(mipex::spanCommand(reference), QString::fromUtf8(text)) << reference;
}

TEST(MipexCommand, ReplyTextByCommand)
{
    const QByteArray data = QByteArray::fromHex("03012AFF");
    // The first byte is the reply length. For DATAE2 the three bytes are shown as spaced hex, and
    // for other commands they are shown as text.
    EXPECT_EQ(mipex::replyText(mipex::replyBytes(data), QStringLiteral("DATAE2")), QStringLiteral(" 01 2A FF"));
    EXPECT_EQ(mipex::replyText(mipex::replyBytes(QByteArray::fromHex("034F4B0D00")), QStringLiteral("ZERO2")),
              QStringLiteral("OK\r"));
    // A count of 0 or less: no reply bytes.
    EXPECT_TRUE(mipex::replyBytes(QByteArray::fromHex("00414243")).isEmpty());
    // A length byte of FF gives no bytes, just as 0 does, so the count is read as signed.
    EXPECT_TRUE(mipex::replyBytes(QByteArray::fromHex("FF414243")).isEmpty());
    EXPECT_TRUE(mipex::replyBytes({}).isEmpty());
}

struct MipexBench {
    // Requests from setting up the window are discarded, so requestsOf sees only what a click
    // sends.
    MipexBench() { b.takeRequests(); }
    MipexPage& page() const { return MipexPage::of(*b.window); }
    DeviceBench b;
};

TEST(MipexPage, ConsoleCommandGoesToTheModuleAndItsReplyIsShown)
{
    struct Case {
        const char* command;
        const char* answer;
    };
    // Clean air: the module reads 0.04 vol% (4 hundredths).
    const Case cases[] = {
        {"DATAE2", " 01 04 00 2A FF"},
        {" SREV ", "MIPEX-02-1-II-1.3\r"},
        {"ZERO2", "OK\r"},
    };
    MipexBench mb;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        mb.page().commandEdit->setText(QString::fromUtf8(c.command));
        const auto requests = requestsOf(mb.b, [&] { mb.page().sendButton->click(); });
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].command, cmd::kSetCommandMIPEX);
        EXPECT_EQ(requests[0].payload, mipex::encodeCommand(QString::fromUtf8(c.command).trimmed()));
        EXPECT_EQ(mb.page().answerEdit->text(), QString::fromUtf8(c.answer));
        EXPECT_EQ(mb.b.logTexts().last(), QStringLiteral("Send Command MIPEX (online).."));
    }
    // The simulated module saw the last command, which shows that the request was passed through
    // to it.
    EXPECT_EQ(mb.b.detector.gas.mipex.received.last(), QStringLiteral("ZERO2"));
}

TEST(MipexPage, AtCommandIsRefused)
{
    MipexBench mb;
    mb.page().answerEdit->setText(QStringLiteral("before"));
    mb.page().commandEdit->setText(QStringLiteral(" @ "));
    const auto requests = requestsOf(mb.b, [&] { mb.page().sendButton->click(); });
    EXPECT_TRUE(requests.isEmpty());
    // A refused command sends nothing, logs a red line and leaves the answer field as it was.
    EXPECT_EQ(mb.b.logTexts().last(), QStringLiteral("\u0421ommand @ is disabled!"));
    EXPECT_EQ(mb.b.window->operationLog().colours().last(), LogColour::Red);
    EXPECT_EQ(mb.page().answerEdit->text(), QStringLiteral("before"));
}

TEST(MipexPage, EmptyReplyAndUnansweredCommand)
{
    MipexBench mb;
    // A reply that is only a zero count clears the answer field and adds no "Complete." line.
    mb.b.detector.setHandler(cmd::kSetCommandMIPEX, [](const QByteArray&) { return QByteArray(1, '\0'); });
    mb.page().answerEdit->setText(QStringLiteral("old"));
    mb.page().commandEdit->setText(QStringLiteral("DATA"));
    requestsOf(mb.b, [&] { mb.page().sendButton->click(); });
    EXPECT_EQ(mb.page().answerEdit->text(), QString());
    // No "Complete." for this answer.
    EXPECT_EQ(mb.b.logTexts().last(), QStringLiteral("Send Command MIPEX (online).."));

    mb.page().answerEdit->setText(QStringLiteral("kept"));
    mb.b.detector.faults.ignoreRequests = true;
    mb.page().sendButton->click();
    // With the request ignored, the read gives up with "Stop read." within 60 s of virtual time
    // and the old answer stays.
    ASSERT_TRUE(mb.b.t.clock.runUntil([&] { return mb.b.logTexts().contains(QStringLiteral("Stop read.")); }, 60000));
    EXPECT_EQ(mb.page().answerEdit->text(), QStringLiteral("kept"));
}

TEST(SimMipex, ZeroAndSpanCommandsCalibrateTheModule)
{
    sim::SimMipex m;
    EXPECT_EQ(m.command(QStringLiteral("ZERO2"), 0.0), QByteArrayLiteral("OK\r"));
    EXPECT_EQ(m.reading(0.0), 0);
    // A span is accepted only when the gas it is given matches the reference: 2.24 for 0224 reads
    // 224 afterwards, while 0.0 gives ERROR.
    EXPECT_EQ(m.command(QStringLiteral("CALB 0224"), 2.24), QByteArrayLiteral("OK\r"));
    EXPECT_EQ(m.reading(2.24), 224);
    EXPECT_EQ(m.command(QStringLiteral("CALB 0224"), 0.0), QByteArrayLiteral("ERROR\r"));
    // An unknown command gets a count-prefixed ERROR reply of six bytes.
    EXPECT_EQ(m.answer(mipex::encodeCommand(QStringLiteral("WHAT")), 0), QByteArrayLiteral("\x06" "ERROR\r"));
}

} // namespace
} // namespace zt::test
