/*
 * Drives MailboxExchange against a simulated reader, tag and detector on a virtual clock, and
 * checks the exact frames sent, their timing, the log lines and the host callbacks. Each fixture
 * wires a SimReader holding a SimTag and a SimDetector to the exchange through the test context's
 * HID layer, while FakeHost records every callback the exchange makes. A test starts a request
 * with CR95HF_MakeRequest or startBootLogRequest and advances the clock until the exchange is
 * idle. It then compares reader->received(), or a FrameTrace file read back with readTrace,
 * against frames built with the cr95hf and request helpers. Fault switches on the reader and
 * detector, and delivery hooks built with faultOn, inject failed, late, doubled or truncated
 * replies.
 */
#include "nfc/MailboxExchange.h"

#include "nfc/CR95HF.h"
#include "nfc/FrameTrace.h"
#include "protocol/RequestMessage.h"
#include "sim/SimDetector.h"
#include "sim/SimTag.h"
#include "support/TestContext.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zt {
namespace {

using Colour = ExchangeHost::Colour;
// Every frame built here is padded to this length, and EmptyRequestFramesInOrder checks that each
// frame the exchange sent has exactly kLen bytes.
constexpr int kLen = 64; // the simulated reader's output report length

// QByteArray::fromHex skips characters that are not hex digits, so the spaces inside some of the
// strings below are harmless.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// One ProgramLog call as recorded: tests compare the English and the Russian texts separately and
// check every colour at once with allRed.
struct LogLine {
    Colour colour;
    QString english;
    QString russian;
};

// The device window as the exchange sees it: records everything it is told.
class FakeHost final : public ExchangeHost {
public:
    // Keeps a reference to the clock so that completions and give-ups are time-stamped. The
    // fixture declares t before host, so the clock outlives the host.
    explicit FakeHost(const VirtualClock& clock) : m_clock(clock) {}

    void ProgramLog(Colour colour, const QString& english, const QString& russian) override
    {
        log.append({colour, english, russian});
    }
    // Records each delta in call order and moves the position, clamped to 0…maximum.
    // ProgressBarFollowsPiecesAndGroups depends on the clamp when the extra read's step of 3 would
    // pass a maximum that has already shrunk to the position.
    void progressStepBy(int delta) override
    {
        steps.append(delta);
        position = std::clamp(position + delta, 0, maximum);
    }
    // Shrinks the bar so that the current position becomes full: a position of 26 makes the
    // maximum 26.
    void progressMaximumToPosition() override { maximum = position; }
    void progressPositionToMaximum() override { position = maximum; }
    // The calls are counted as well as the state kept, so LivePollLeavesCursorAndControlsAlone can
    // prove the cursor was never touched, not merely left as it was.
    void showBusyCursor() override
    {
        busyCursor = true;
        ++busyCursorCalls;
    }
    void showNormalCursor() override
    {
        busyCursor = false;
        ++normalCursorCalls;
    }
    // Counted so that a test can tell a refused request that left the panel alone from one that
    // set it back to the same value.
    void setSwitchPanelEnabled(bool enabled) override
    {
        switchPanelEnabled = enabled;
        ++switchPanelCalls;
    }
    void setUnitBoxesAndSwitchesEnabled(bool enabled) override { unitBoxesEnabled = enabled; }
    // These three getters return the public fields below, so a test sets those fields before the
    // request to choose the exchange's path: monitoring stopped or not, live poll or not, log read
    // or not.
    int StartMon() const override { return startMon; }
    int StopTimerForGetDataSensors() const override { return stopTimerForGetDataSensors; }
    int FlagStartGetLog() const override { return flagStartGetLog; }
    // Stamps the clock time of the dispatch and then runs the test's hook. The hook may start
    // another request from inside the dispatch, as DispatchMayStartTheNextRequest does.
    void onAnswerComplete() override
    {
        completionTimes.append(m_clock.nowMs());
        if (onComplete)
            onComplete();
    }
    // Only counted: FieldOffOutsideReadingRunsTheCommonTailOnly expects exactly one call, and
    // BootloaderStateLeavesFieldConfirmationsToTheWindow expects none.
    void onCommonTailOnly() override { ++commonTails; }
    void onGiveUp() override { giveUpTimes.append(m_clock.nowMs()); }
    void bootloaderFieldOn() override { ++bootloaderFieldOns; }
    // Lets a test make the exchange treat a field-off confirmation as something not to act on.
    bool fieldOffIgnored() const override { return ignoreFieldOff; }
    void bootloaderFieldOff() override { ++bootloaderFieldOffs; }

    // Returns the English texts in call order. Tests compare whole lists, so both the order and
    // the number of lines matter.
    [[nodiscard]] QStringList english() const
    {
        QStringList out;
        for (const auto& l : log)
            out.append(l.english);
        return out;
    }
    [[nodiscard]] QStringList russian() const
    {
        QStringList out;
        for (const auto& l : log)
            out.append(l.russian);
        return out;
    }
    // Also true for an empty log, since std::all_of over no elements gives true. Callers therefore
    // check the texts as well.
    [[nodiscard]] bool allRed() const
    {
        return std::all_of(log.begin(), log.end(), [](const LogLine& l) { return l.colour == Colour::Red; });
    }

    QList<LogLine> log;
    QList<int> steps;
    int position = 0;
    // The starting bar maximum; tests only check it after the exchange has shrunk it to the
    // position.
    int maximum = 40;
    bool busyCursor = false;
    int busyCursorCalls = 0;
    int normalCursorCalls = 0;
    // Starts enabled. Tests set it to false before or during a request to see whether the exchange
    // enables it again.
    bool switchPanelEnabled = true;
    int switchPanelCalls = 0;
    bool unitBoxesEnabled = true;
    // These defaults are the setting of CursorAndControlsWhileMonitoringIsStopped, where StartMon
    // 1 with StopTimerForGetDataSensors 1 gets the busy cursor and disabled unit boxes.
    // LivePollLeavesCursorAndControlsAlone sets both fields to 0.
    int startMon = 1;
    int stopTimerForGetDataSensors = 1;
    int flagStartGetLog = 0;
    QList<std::int64_t> completionTimes;
    // Optional hook run from onAnswerComplete. A hook may set this member to null to run only
    // once.
    std::function<void()> onComplete;
    int commonTails = 0;
    QList<std::int64_t> giveUpTimes;
    int bootloaderFieldOns = 0;
    int bootloaderFieldOffs = 0;
    bool ignoreFieldOff = false;

private:
    const VirtualClock& m_clock;
};

// One line of the frame trace.
struct Traced {
    // Time of the line on the virtual clock. out is true for frames sent to the reader and false
    // for the replies that come back.
    double ms;
    bool out;
    QByteArray bytes;
};

// Parses a FrameTrace file. Each line is split on single spaces into the time, a second field that
// is never read, a direction word and hex byte fields. Lines with fewer than three fields are
// skipped, and a file that cannot be opened gives an empty list.
QList<Traced> readTrace(const QString& path)
{
    QList<Traced> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() < 3)
            continue;
        // Only the exact word OUT marks a sent frame; any other word in the third field counts as
        // a reply.
        Traced t{parts[0].toDouble(), parts[2] == "OUT", {}};
        for (int i = 3; i < parts.size(); ++i)
            t.bytes.append(static_cast<char>(parts[i].toInt(nullptr, 16)));
        out.append(t);
    }
    return out;
}

// Frames are compared as space-separated hex strings, so a failing EXPECT_EQ prints frames that
// can be read.
QStringList hexList(const QList<QByteArray>& frames)
{
    QStringList out;
    for (const auto& f : frames)
        out.append(QString::fromLatin1(f.toHex(' ')));
    return out;
}

// Piece k of the message goes to tag block k: the block number is the piece index.
QByteArray pieceWrite(const QByteArray& message, int k)
{
    return cr95hf::blockWrite(std::uint8_t(k), request::piece(message, k), kLen);
}

// The frames of one normal exchange, in order.
QList<QByteArray> normalExchange(std::uint16_t command, const QByteArray& payload, int groups)
{
    // The message is built for packet number 1, the only packet number these tests send. The
    // request half is field on, each piece, block 3, block 0 and field off; the answer half is
    // field on, the group reads and field off.
    const QByteArray message = request::buildMessage(command, 1, payload, int(payload.size()));
    QList<QByteArray> f;
    f.append(cr95hf::fieldOn(kLen));
    for (int k = 0; k <= request::lastPiece(int(message.size())); ++k)
        f.append(pieceWrite(message, k));
    // Block 3 has already received piece 3. This later write replaces it with the message length
    // field, which EmptyRequestFramesInOrder finds at tag bytes 12…14.
    f.append(cr95hf::blockWrite(3, request::countWrite(request::messageLengthField(int(payload.size()))), kLen));
    // Block 0 has already received piece 0; this closing write replaces it with the four fixed
    // bytes that DetectorNeverReadyRetriesRewritesThenGivesUp counts as capability writes.
    f.append(cr95hf::blockWrite(0, {0xE1, 0x40, 0xFF, 0x01}, kLen));
    f.append(cr95hf::fieldOff(kLen));
    f.append(cr95hf::fieldOn(kLen));
    for (int g = 0; g <= groups; ++g) // the last read is the extra one
        f.append(cr95hf::readEightBlocks(cr95hf::groupFirstBlock(g), kLen));
    f.append(cr95hf::fieldOff(kLen));
    return f;
}

// Field frames are recognised by their first five bytes, and write and read frames by the command
// code at byte 4.
bool isFieldOn(const QByteArray& f) { return f.left(5) == cr95hf::fieldOn(kLen).left(5); }
bool isFieldOff(const QByteArray& f) { return f.left(5) == cr95hf::fieldOff(kLen).left(5); }
bool isWrite(const QByteArray& f) { return f.size() > 4 && std::uint8_t(f[4]) == cr95hf::kIsoWriteSingleBlock; }
bool isRead(const QByteArray& f) { return f.size() > 4 && std::uint8_t(f[4]) == cr95hf::kIsoReadMultipleBlocks; }
// Byte 5 of a write or read frame is its block number. Callers only pass frames already known to
// be writes or reads.
int writtenBlock(const QByteArray& f) { return std::uint8_t(f[5]); }

// The exact log texts the exchange has to produce. Whole lists are compared, so a change in
// wording or order fails the tests.
const QString kNotRespond = QStringLiteral("Device not respond!");
const QString kStopRead = QStringLiteral("Stop read.");
const QString kDidNotRespond = QStringLiteral("Device did not respond to the command. Retry.");
const QString kChipNotRespond = QStringLiteral("NFC Chip does not respond!");
const QString kNotInField = QStringLiteral(
    "The detector is not in the reader's field: lay it on the reader (and press its button), then repeat the command.");
const QString kNotInFieldRussian =
    QStringLiteral("Прибор вне поля ридера: положите его на ридер (и нажмите на нём кнопку), затем повторите команду.");

// Each test gets a fresh context, tag, detector, host and exchange. The member order matters: host
// uses t.clock, and exchange uses t.clock, t.hid and host, so each is declared after what it uses.
class MailboxExchangeTest : public ::testing::Test {
protected:
    MailboxExchangeTest()
    {
        // Plugs in a simulated reader, checks it out for this test and points the exchange at it
        // by instance id.
        reader = &t.hid.plugReader(false);
        reader->setTag(&tag, &detector);
        EXPECT_TRUE(t.hid.checkOut(reader->instanceId()));
        exchange.setReader(reader->instanceId());
        // Commands 3, 19, 20, 46 and 47 each answer 40 bytes filled with their own number. Later
        // tests use this to tell a real answer from the request read back.
        for (int cmd : {3, 19, 20, 46, 47})
            detector.setHandler(cmd, [cmd](const QByteArray&) { return QByteArray(40, char(cmd)); });
    }

    // Advances the virtual clock until isBusy() is false or limitMs has passed, and returns false
    // on a timeout. The 120 s default leaves room for the 45 s wait of command 19 plus retries.
    bool runUntilIdle(std::int64_t limitMs = 120000)
    {
        return t.clock.runUntil([this] { return !exchange.isBusy(); }, limitMs);
    }
    // Runs until the reader has received `count` frames (the last one's reply
    // is still on its way).
    bool runUntilFrames(int count, std::int64_t limitMs = 120000)
    {
        return t.clock.runUntil([this, count] { return reader->received().size() >= count; }, limitMs);
    }
    // Requests the detector took (its field-off check also meets the answered
    // mailbox again, which reads as a command above 255).
    QList<sim::SimDetector::Request> takenRequests() const
    {
        QList<sim::SimDetector::Request> out;
        for (const auto& r : detector.requests())
            if (r.command < 256)
                out.append(r);
        return out;
    }

    // Owns the virtual clock, the simulated HID layer and a temporary directory for trace files.
    test::TestContext t;
    sim::SimTag tag;
    sim::SimDetector detector;
    FakeHost host{t.clock};
    MailboxExchange exchange{t.clock, t.hid, host};
    sim::SimReader* reader = nullptr;
};

TEST_F(MailboxExchangeTest, EmptyRequestFramesInOrder)
{
    // Three groups of eight blocks. The expected frames therefore hold four reads: groups 0…2 and
    // one group beyond.
    exchange.CountBlockRead = 3;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    // Pieces hold four data bytes each (see the four zero bytes in expected[7]). The 24 bytes fill
    // pieces 0…5, and piece 6 goes out all zero.
    EXPECT_EQ(exchange.requestLength(), 24);
    EXPECT_EQ(exchange.lastPiece(), 6);
    ASSERT_TRUE(runUntilIdle());

    // Field on, pieces 0 … 6 (6 all zero), block 3, block 0, field off, field
    // on, groups 0 … 2, the extra read, field off.
    const QList<QByteArray> expected = normalExchange(46, {}, 3);
    // 17 = field on + 7 pieces + block 3 + block 0 + field off + field on + 4 reads + field off.
    ASSERT_EQ(expected.size(), 17);
    EXPECT_EQ(hexList(reader->received()), hexList(expected));
    // Bytes 3…9 of a write frame hold two fixed bytes, the block number and the four data bytes.
    // Frames 7, 8 and 9 are piece 6, block 3 and block 0.
    EXPECT_EQ(expected[7].mid(3, 7), hex("02210600000000"));
    EXPECT_EQ(expected[8].mid(3, 7), hex("0221036E060000"));
    EXPECT_EQ(expected[9].mid(3, 7), hex("022100E140FF01"));
    for (const auto& f : reader->received()) {
        EXPECT_EQ(f.size(), kLen);
    }

    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_TRUE(host.giveUpTimes.isEmpty());
    // The command and packet numbers are taken from the answer read back from the tag, as
    // AnswerCommandByteIsSigned shows through the sign of the byte.
    EXPECT_EQ(exchange.NumberCommand1byte, 46);
    EXPECT_EQ(exchange.NumberCommand2byte, 1);
    EXPECT_EQ(exchange.FlagStateOnOff, 1);
    EXPECT_EQ(exchange.comCompleteFlag, 1);
    EXPECT_FALSE(exchange.Timer4().isActive());
    // Exactly one request was taken, so the request was never written a second time.
    ASSERT_EQ(takenRequests().size(), 1);
    EXPECT_EQ(takenRequests()[0].command, 46);
    EXPECT_EQ(takenRequests()[0].packet, 1u);
    EXPECT_TRUE(takenRequests()[0].payload.isEmpty());
    // The message length field reached the tag.
    EXPECT_EQ(tag.bytes(12, 3), hex("6E0600"));
    // No reply is left in flight once the exchange reports idle.
    EXPECT_EQ(t.hid.pendingReplies(), 0);
}

TEST_F(MailboxExchangeTest, PayloadRequestReachesTheDetector)
{
    QByteArray received;
    // The handler captures the payload the detector received and answers with nothing, so only the
    // request route is under test.
    detector.setHandler(24, [&received](const QByteArray& p) {
        received = p;
        return QByteArray();
    });
    const QByteArray payload = hex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B");
    exchange.CountBlockRead = 1;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(24, 1, payload, int(payload.size())));
    ASSERT_TRUE(runUntilIdle());
    // The payload makes the message longer, so more piece writes precede block 3, and one group
    // gives two reads.
    EXPECT_EQ(hexList(reader->received()), hexList(normalExchange(24, payload, 1)));
    EXPECT_EQ(received, payload);
    EXPECT_EQ(exchange.CountByteToWrite, 34);
    EXPECT_EQ(host.completionTimes.size(), 1);
}

TEST_F(MailboxExchangeTest, AnswerGroupsStoredAtTheirTagBytes)
{
    QByteArray answer;
    // The answer bytes are 1…200, so every position is non-zero and a group that was never read
    // shows as 0.
    for (int i = 0; i < 200; ++i)
        answer.append(char(i + 1));
    detector.setHandler(55, [&answer](const QByteArray&) { return answer; });
    exchange.CountBlockRead = 4;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(55, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());

    // The buffer holds raw tag bytes. Byte 17 carries the answer's command and byte 18 its packet
    // number.
    const auto& buf = exchange.receiveBuffer();
    EXPECT_EQ(buf[17], 55);
    EXPECT_EQ(buf[18], 1);
    // Four groups: tag bytes 0 … 127, so payload bytes 0 … 103.
    for (int i = 0; i < 104; ++i)
        ASSERT_EQ(exchange.answerByte(i), std::uint8_t(i + 1)) << i;
    // The payload therefore starts at tag byte 24, since 128 tag bytes less 104 payload bytes
    // leaves 24, the same length as an empty request.
    EXPECT_EQ(exchange.answerPayload().left(104), answer.left(104));
    // Nothing beyond the groups asked for, not even from the extra read.
    for (int i = 104; i < 200; ++i)
        ASSERT_EQ(exchange.answerByte(i), 0) << i;
    EXPECT_EQ(exchange.NumberCommand1byte, 55);
    EXPECT_EQ(exchange.NumberCommand2byte, 1);
}

TEST_F(MailboxExchangeTest, AnswerCommandByteIsSigned)
{
    detector.setHandler(0x85, [](const QByteArray&) { return QByteArray(8, '\x01'); });
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(0x85, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    // 0x85 is 133; read as a signed byte it is 133 − 256 = −123, which is the value
    // NumberCommand1byte holds.
    EXPECT_EQ(exchange.NumberCommand1byte, -123);
    EXPECT_EQ(host.completionTimes.size(), 1);
}

TEST_F(MailboxExchangeTest, ProgressBarFollowsPiecesAndGroups)
{
    exchange.CountBlockRead = 3;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    // Pieces 0 … 6 advance by their index, the two closing writes by one,
    // reads by their group number (the extra read by 3).
    EXPECT_EQ(host.steps, (QList<int>{0, 1, 2, 3, 4, 5, 6, 1, 1, 0, 1, 2, 3}));
    // After group 2 the maximum became the position (23 + 0 + 1 + 2) and the
    // completion put the bar at its maximum.
    EXPECT_EQ(host.maximum, 26);
    // The extra read's step of 3 would make 29, but FakeHost clamps it to the shrunk maximum of
    // 26.
    EXPECT_EQ(host.position, 26);
}

class ExchangeTimeline : public MailboxExchangeTest {
protected:
    ExchangeTimeline()
    {
        // While the trace is set, every frame and every reply is written to it. The destructor
        // unsets it before the unique_ptr frees the trace.
        trace = std::make_unique<FrameTrace>(t.clock, t.dir.path() + QStringLiteral("/trace.txt"));
        t.hid.setTrace(trace.get());
    }
    ~ExchangeTimeline() override { t.hid.setTrace(nullptr); }
    QList<Traced> lines() const { return readTrace(t.dir.path() + QStringLiteral("/trace.txt")); }

    // Index of the n-th (0-based) OUT line matching `pred`.
    static int nthOut(const QList<Traced>& l, const std::function<bool(const QByteArray&)>& pred, int n)
    {
        // n is counted down only on matching OUT lines, so the n-th match returns its index. The
        // result is −1 when there are fewer matches.
        for (int i = 0; i < l.size(); ++i)
            if (l[i].out && pred(l[i].bytes) && n-- == 0)
                return i;
        return -1;
    }

    std::unique_ptr<FrameTrace> trace;
};

TEST_F(ExchangeTimeline, StepsFollowTicksAndWaitsWithoutExtraDelay)
{
    struct Case {
        const char* name;
        int command;
        int stopTimer; // StopTimerForGetDataSensors
        int startGetLog;
        int wait;      // between the second field-on reply and the first read
    } cases[] = {
        {"any command", 46, 1, 0, 500},
        {"clear data log", 19, 1, 0, 45000},
        {"live-data poll", 20, 0, 0, 400},
        {"live poll of command 19 still 400", 19, 0, 0, 400},
        {"log read started", 47, 1, 1, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a new trace file, so lines() sees only this case's frames.
        // reader->clearReceived() at the end of the loop does the same for the frame list.
        QFile::remove(t.dir.path() + QStringLiteral("/trace.txt"));
        trace = std::make_unique<FrameTrace>(t.clock, t.dir.path() + QStringLiteral("/trace.txt"));
        t.hid.setTrace(trace.get());
        host.stopTimerForGetDataSensors = c.stopTimer;
        host.flagStartGetLog = c.startGetLog;
        host.completionTimes.clear();
        // Two groups give three reads with the extra one: 1 field on + 9 writes + field off +
        // field on + 3 reads + field off = 16 frames.
        exchange.CountBlockRead = 2;
        const double start = double(t.clock.nowMs());
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(std::uint16_t(c.command), 1, {}, 0));
        ASSERT_TRUE(runUntilIdle());
        const QList<Traced> l = lines();
        ASSERT_EQ(l.size(), 2 * 16); // 16 frames out, 16 replies in

        // Every OUT is followed by its IN; the next OUT waits for it.
        const int fieldOn1 = nthOut(l, isFieldOn, 0);
        const int fieldOff1 = nthOut(l, isFieldOff, 0);
        const int fieldOn2 = nthOut(l, isFieldOn, 1);
        const int read0 = nthOut(l, isRead, 0);
        const int fieldOff2 = nthOut(l, isFieldOff, 1);
        ASSERT_EQ(fieldOn1, 0);
        // The first frame goes out one 45 ms tick after the request, not at once.
        EXPECT_DOUBLE_EQ(l[fieldOn1].ms - start, 45);
        // Writes one tick after the previous confirmation.
        for (int i = fieldOn1 + 2; i < fieldOff1; i += 2) {
            ASSERT_TRUE(isWrite(l[i].bytes));
            EXPECT_DOUBLE_EQ(l[i].ms - l[i - 1].ms, 45) << i;
        }
        // Field off as soon as the closing write is confirmed.
        EXPECT_DOUBLE_EQ(l[fieldOff1].ms, l[fieldOff1 - 1].ms);
        EXPECT_DOUBLE_EQ(l[fieldOn2].ms - l[fieldOff1 + 1].ms, 500);
        // The wait depends on the command, StopTimerForGetDataSensors and FlagStartGetLog, as the
        // table shows. Command 19 gets 45 s only when it is not a live poll, and a started log
        // read gets 300 ms.
        EXPECT_DOUBLE_EQ(l[read0].ms - l[fieldOn2 + 1].ms, c.wait);
        EXPECT_DOUBLE_EQ(l[read0 + 2].ms - l[read0 + 1].ms, 45);
        EXPECT_DOUBLE_EQ(l[read0 + 4].ms - l[read0 + 3].ms, 45); // the extra read
        EXPECT_DOUBLE_EQ(l[fieldOff2].ms, l[fieldOff2 - 1].ms);
        // The answer is dispatched on the field-off confirmation.
        ASSERT_EQ(host.completionTimes.size(), 1);
        EXPECT_DOUBLE_EQ(double(host.completionTimes[0]), l.last().ms);
        // 2 ms reader latency per frame: nothing else adds to the timeline.
        const double expectedTotal = 45 + 9 * 45 + 500 + c.wait + 2 * 45 + 16 * 2;
        EXPECT_DOUBLE_EQ(l.last().ms - start, expectedTotal);
        reader->clearReceived();
    }
}

TEST_F(MailboxExchangeTest, RequestWhileRunningReplacesItFromPieceZero)
{
    exchange.CountBlockRead = 2;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    // Field on and pieces 0 … 2 sent; the reply to piece 2 is on its way.
    ASSERT_TRUE(runUntilFrames(4));
    // The reply to piece 2 is still in flight when the new request starts. The expected frames
    // show it does not advance the new request past its own piece 0.
    ASSERT_EQ(t.hid.pendingReplies(), 1);
    reader->clearReceived();

    // What a builder does: StopGetData clears busy, then the new request.
    exchange.clearBusy();
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(47, 1, hex("AA"), 1));
    ASSERT_TRUE(runUntilIdle());

    // The new exchange runs whole from its first field on, and only command 47 reaches the
    // detector.
    EXPECT_EQ(hexList(reader->received()), hexList(normalExchange(47, hex("AA"), 2)));
    EXPECT_TRUE(host.log.isEmpty());
    ASSERT_EQ(host.completionTimes.size(), 1);
    EXPECT_EQ(exchange.NumberCommand1byte, 47);
    ASSERT_EQ(takenRequests().size(), 1);
    EXPECT_EQ(takenRequests()[0].command, 47);
}

TEST_F(MailboxExchangeTest, ReplacementDuringTheLongWaitStartsOneTickLater)
{
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(19, 1, {}, 0));
    // Until the second field on is confirmed: the 45 s wait has begun.
    ASSERT_TRUE(t.clock.runUntil([this] { return exchange.FlagStateOnOff == 4; }, 5000));
    reader->clearReceived();
    exchange.clearBusy();
    // The 45 s wait of command 19 is under way; the replacement must not inherit it.
    const auto before = t.clock.nowMs();
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilFrames(1, 1000));
    // The replacement's field on goes out one 45 ms tick after the request, not after what is left
    // of the 45 s wait.
    EXPECT_EQ(t.clock.nowMs() - before, 45);
    EXPECT_TRUE(isFieldOn(reader->received()[0]));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(exchange.NumberCommand1byte, 46);
    EXPECT_EQ(host.completionTimes.size(), 1);
}

TEST_F(MailboxExchangeTest, LivePollFindingTheWindowBusyChangesNothingOfTheRunningExchange)
{
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    // Once while the next piece write waits for its tick, once while the
    // answer waits for its first read.
    for (const int state : {2, 4}) {
        SCOPED_TRACE(state);
        // State 2 with Timer4 running is a piece write waiting for its tick. State 4 with Timer4
        // running is the wait before the first read.
        ASSERT_TRUE(t.clock.runUntil(
            [&] { return exchange.FlagStateOnOff == state && exchange.Timer4().isActive(); }, 10000));
        const int sent = int(reader->received().size());
        // Set to false so the checks below can see that the refused poll did not enable the switch
        // panel.
        host.switchPanelEnabled = false;

        // The poll does not clear busy first.
        EXPECT_FALSE(exchange.CR95HF_MakeRequest(20, 1, {}, 0));
        EXPECT_EQ(reader->received().size(), sent);
        EXPECT_TRUE(exchange.isBusy());
        EXPECT_FALSE(host.switchPanelEnabled);
        EXPECT_TRUE(exchange.Timer4().isActive());
        EXPECT_EQ(exchange.FlagStateOnOff, state);
        EXPECT_EQ(exchange.command(), 46);
    }

    // The running exchange completes as if nothing had happened.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(exchange.NumberCommand1byte, 46);
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_TRUE(host.switchPanelEnabled);
    EXPECT_EQ(takenRequests().size(), 1);
    EXPECT_EQ(takenRequests()[0].command, 46);
}

TEST_F(MailboxExchangeTest, DetectorNeverReadyRetriesRewritesThenGivesUp)
{
    // The detector takes each request but never marks its answer ready.
    detector.faults.neverReady = true;
    exchange.CountBlockRead = 2;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());

    // Group 0 only, read eight times; the whole request written twice.
    const auto& frames = reader->received();
    // There are eight reads, all of block 0, since group 0 never shows a ready answer.
    const auto reads = std::count_if(frames.begin(), frames.end(), isRead);
    EXPECT_EQ(reads, 8);
    for (const auto& f : frames) {
        if (isRead(f)) {
            EXPECT_EQ(std::uint8_t(f[5]), 0);
        }
    }
    const auto capabilityWrites = std::count_if(frames.begin(), frames.end(), [](const QByteArray& f) {
        // Each writing of the whole request ends with one block-0 write of these bytes, so the
        // count is the number of writings.
        return isWrite(f) && f.mid(5, 5) == hex("00E140FF01");
    });
    EXPECT_EQ(capabilityWrites, 2);
    EXPECT_EQ(takenRequests().size(), 2);

    // Two silent re-reads, the rewrite line, four logged re-reads, give-up.
    EXPECT_EQ(host.english(), (QStringList{kDidNotRespond, kDidNotRespond, kDidNotRespond, kDidNotRespond,
                                           kDidNotRespond, kNotRespond, kStopRead}));
    EXPECT_EQ(host.russian(),
              (QStringList{QStringLiteral("Прибор не ответил на команду. Повторная попытка."),
                           QStringLiteral("Прибор не ответил на команду. Повторная попытка."),
                           QStringLiteral("Прибор не ответил на команду. Повторная попытка."),
                           QStringLiteral("Прибор не ответил на команду. Повторная попытка."),
                           QStringLiteral("Прибор не ответил на команду. Повторная попытка."),
                           QStringLiteral("Прибор не отвечает"), QStringLiteral("Чтение остановлено.")}));
    EXPECT_TRUE(host.allRed());
    EXPECT_EQ(host.giveUpTimes.size(), 1);
    EXPECT_TRUE(host.completionTimes.isEmpty());
    EXPECT_EQ(exchange.ReRead, 9);
    EXPECT_FALSE(exchange.Timer4().isActive());
    // The give-up also restores the normal cursor.
    EXPECT_FALSE(host.busyCursor);
}

TEST_F(MailboxExchangeTest, NotReadyPausesAreOneSecondAndTheRewriteTwo)
{
    auto trace = std::make_unique<FrameTrace>(t.clock, t.dir.path() + QStringLiteral("/nr.txt"));
    t.hid.setTrace(trace.get());
    detector.faults.neverReady = true;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    t.hid.setTrace(nullptr);
    const QList<Traced> l = readTrace(t.dir.path() + QStringLiteral("/nr.txt"));
    QList<double> gaps; // from each group-0 reply to the next frame out
    for (int i = 0; i + 1 < l.size(); ++i)
        if (l[i].out && isRead(l[i].bytes) && i + 2 < l.size())
            gaps.append(l[i + 2].ms - l[i + 1].ms);
    // Each not-ready reply is followed by a 1 s pause before the next group-0 read. The third is
    // followed by the 2 s pause before the rewrite. Eight reads give seven gaps, because no frame
    // follows the last reply.
    EXPECT_EQ(gaps, (QList<double>{1000, 1000, 2000, 1000, 1000, 1000, 1000}));
    // The give-up comes with the ninth not-ready reply.
    EXPECT_DOUBLE_EQ(double(host.giveUpTimes.value(0)), l.last().ms);
}

TEST_F(MailboxExchangeTest, LateReadyFlagIsReadAfterRetries)
{
    struct Case {
        int notReadyReads; // of each request the detector takes
        int reads;         // of group 0
        int retryLines;
    } cases[] = {
        {1, 2, 0}, // one silent re-read
        {2, 3, 0}, // two silent re-reads
        {3, 7, 4}, // the rewrite, then three logged re-reads
    };
    // Worked case 3: reads 1…3 are not ready and force the rewrite, then the rewritten request is
    // not ready three times more and read 7 succeeds. That gives 7 reads and 4 log lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notReadyReads);
        detector.faults.notReadyReads = c.notReadyReads;
        host.log.clear();
        host.completionTimes.clear();
        reader->clearReceived();
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
        ASSERT_TRUE(runUntilIdle());
        const auto& frames = reader->received();
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                                [](const QByteArray& f) { return isRead(f) && std::uint8_t(f[5]) == 0; }),
                  c.reads);
        // retryLines copies of the retry text; the list is empty for the first two cases.
        EXPECT_EQ(host.english(), QStringList(QList<QString>(c.retryLines, kDidNotRespond)));
        EXPECT_EQ(host.completionTimes.size(), 1);
        EXPECT_TRUE(host.giveUpTimes.isEmpty());
        EXPECT_EQ(exchange.NumberCommand1byte, 46);
    }
}

TEST_F(MailboxExchangeTest, ReaderRejectingEveryWriteGivesUpOnPathW)
{
    // More write errors than any retry count, so every write fails.
    reader->faults.writeErrors = 1000;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());

    // Field on, then piece 0 four times.
    const auto& frames = reader->received();
    // Field on plus piece 0 four times: the first try and three retries. Then the exchange gives
    // up without writing any further block.
    ASSERT_EQ(frames.size(), 5);
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(isWrite(frames[i]));
        EXPECT_EQ(writtenBlock(frames[i]), 0);
    }
    const QString retry = QStringLiteral("NFC Chip does not respond! Error Code: 87 Retry.");
    EXPECT_EQ(host.english(), (QStringList{retry, retry, retry, kNotRespond, kStopRead, kNotInField}));
    EXPECT_EQ(host.russian().first(), QStringLiteral("Нет ответа от микросхемы NFC! Код ошибки: 87 Повторная попытка."));
    EXPECT_EQ(host.russian().mid(3), (QStringList{QStringLiteral("Прибор не отвечает"),
                                                  QStringLiteral("Чтение остановлено."), kNotInFieldRussian}));
    EXPECT_TRUE(host.allRed());
    EXPECT_EQ(host.giveUpTimes.size(), 1);
    // After the give-up Timer4 keeps its 100 ms interval but is stopped.
    EXPECT_EQ(exchange.Timer4().interval(), 100);
    EXPECT_FALSE(exchange.Timer4().isActive());
    EXPECT_EQ(exchange.CounterBuffSend, 0);
    EXPECT_EQ(exchange.CounterErrSend, 3);
    // The detector took nothing, since no write beyond piece 0 was ever sent.
    EXPECT_TRUE(takenRequests().isEmpty());

    // After the give-up the window takes a new request at once.
    reader->faults.writeErrors = 0;
    host.log.clear();
    reader->clearReceived();
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(47, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(hexList(reader->received()), hexList(normalExchange(47, {}, 2)));
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(MailboxExchangeTest, WriteRetriesRecoverAndSameBlockIsWrittenAgain)
{
    auto trace = std::make_unique<FrameTrace>(t.clock, t.dir.path() + QStringLiteral("/w.txt"));
    t.hid.setTrace(trace.get());
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilFrames(5)); // field on, pieces 0 … 3
    // The errors are switched on after piece 3 has gone out. The block list shows piece 4 fails
    // three times and succeeds on its fourth try, and the exchange then carries on from piece 5.
    reader->faults.writeErrors = 3;
    reader->faults.errorCode = 0x86;
    ASSERT_TRUE(runUntilIdle());
    t.hid.setTrace(nullptr);

    QList<int> blocks;
    for (const auto& f : reader->received())
        if (isWrite(f))
            blocks.append(writtenBlock(f));
    // Piece 4 three times more, then on; the closing writes last.
    EXPECT_EQ(blocks, (QList<int>{0, 1, 2, 3, 4, 4, 4, 4, 5, 6, 3, 0}));
    const QString retry = QStringLiteral("NFC Chip does not respond! Error Code: 86 Retry.");
    EXPECT_EQ(host.english(), (QStringList{retry, retry, retry}));
    EXPECT_EQ(host.completionTimes.size(), 1);
    // One second after each failure.
    const QList<Traced> l = readTrace(t.dir.path() + QStringLiteral("/w.txt"));
    int failures = 0;
    for (int i = 0; i + 1 < l.size(); ++i) {
        // A reply whose first byte is 0x86 is one of the injected failures. The next frame out,
        // the retry, follows 1 s after it.
        if (!l[i].out && std::uint8_t(l[i].bytes[0]) == 0x86) {
            ++failures;
            EXPECT_DOUBLE_EQ(l[i + 1].ms - l[i].ms, 1000);
        }
    }
    EXPECT_EQ(failures, 3);
}

TEST_F(MailboxExchangeTest, WriteAnsweredFrameWithWrongLengthIsAFailure)
{
    // 0x80 "frame received" with a reply length other than 4.
    reader->faults.errorCode = 0x80;
    reader->faults.writeErrors = 1;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(host.english(), (QStringList{QStringLiteral("NFC Chip does not respond! Error Code: 80 Retry.")}));
    QList<int> blocks;
    for (const auto& f : reader->received())
        if (isWrite(f))
            blocks.append(writtenBlock(f));
    // Piece 0 failed once and was written again before piece 1.
    EXPECT_EQ(blocks.mid(0, 3), (QList<int>{0, 0, 1}));
    EXPECT_EQ(host.completionTimes.size(), 1);
}

TEST_F(MailboxExchangeTest, TagErrorReplyToAWriteIsAFailure)
{
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    // Field on confirmed, the first write not yet sent.
    ASSERT_TRUE(t.clock.runUntil([this] { return exchange.FlagStateOnOff == 2; }, 1000));
    ASSERT_EQ(t.hid.pendingReplies(), 0);
    // The tag's error response: flags 01, error 0F, CRC, status.
    exchange.AnswerBuffSend(hex("8005010F5AA500"));
    // One failure is counted and no piece confirmed. The next try is scheduled after the 1 s retry
    // pause.
    EXPECT_EQ(exchange.CounterErrSend, 1);
    EXPECT_EQ(exchange.CounterBuffSend, 0);
    EXPECT_EQ(exchange.Timer4().interval(), 1000);
    EXPECT_EQ(host.english(), (QStringList{QStringLiteral("NFC Chip does not respond! Error Code: 80 Retry.")}));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(host.completionTimes.size(), 1);
}

TEST_F(MailboxExchangeTest, FailedFieldOffAfterTheRequestIsSentAgainBeforeAnythingIsRead)
{
    // The reader refuses the first field-off after the request: the field
    // stays on, the detector has not taken the request, and the tag still
    // holds the request itself, which reads like a ready answer to it.
    int fieldOffs = 0;
    QList<std::int64_t> fieldOffTimes;
    // Hooks every outgoing report: only the first field-off gets a 0x87 failure, and the time of
    // every field-off is recorded.
    reader->delivery = [&](const QByteArray& report) {
        sim::SimReader::Delivery d;
        if (report.mid(0, 5) == cr95hf::fieldOff(int(report.size())).mid(0, 5)) {
            fieldOffTimes.append(t.clock.nowMs());
            if (++fieldOffs == 1)
                d.failWith = 0x87;
        }
        return d;
    };
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(host.completionTimes.size(), 1);
    EXPECT_EQ(host.english().value(0), QStringLiteral("NFC Chip does not respond! Error Code: 87 Retry."));
    // The answer handed on is the detector's, not the request read back.
    EXPECT_EQ(exchange.answerByte(0), 46);
    EXPECT_EQ(exchange.answerByte(20), 46);
    ASSERT_EQ(takenRequests().size(), 1);
    EXPECT_EQ(takenRequests().first().command, 46);
    // The field went off again one retry pause later.
    ASSERT_GE(fieldOffTimes.size(), 2);
    EXPECT_GE(fieldOffTimes[1] - fieldOffTimes[0], MailboxExchange::kRetryMs);
}

TEST_F(MailboxExchangeTest, ReadFailuresGiveUpOnPathR)
{
    reader->faults.readErrors = 1000;
    exchange.CountBlockRead = 2;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    const auto& frames = reader->received();
    // Reads keep failing throughout, so the count is set by the read retries before the give-up.
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), isRead), 6);
    // Failures of the first groups are retried silently.
    EXPECT_EQ(host.english(), (QStringList{kChipNotRespond, kNotInField}));
    EXPECT_EQ(host.russian(), (QStringList{QStringLiteral("Нет ответа от микросхемы NFC!"), kNotInFieldRussian}));
    EXPECT_TRUE(host.allRed());
    EXPECT_EQ(host.giveUpTimes.size(), 1);
    // The read tick interval, 45 ms, stays set on the stopped timer.
    EXPECT_EQ(exchange.Timer4().interval(), 45);
    EXPECT_FALSE(exchange.Timer4().isActive());
    EXPECT_EQ(exchange.CounterBuffGet, 0);
    EXPECT_FALSE(exchange.isBusy());

    reader->faults.readErrors = 0;
    host.log.clear();
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(47, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_EQ(exchange.NumberCommand1byte, 47);
}

TEST_F(MailboxExchangeTest, GiveUpAfterNoTagInTheFieldSaysWhatToDo)
{
    // 87 and 8E mean no tag answered: the advice follows the give-up. Other
    // codes, and silence, are no sign of a detector off the reader.
    struct Case {
        const char* name;
        bool writes; // the writes fail (path W), else the reads (path R)
        std::uint8_t code;
        bool advice;
    } cases[] = {
        {"writes 87", true, 0x87, true},   {"writes 8E", true, 0x8E, true},   {"writes 86", true, 0x86, false},
        {"reads 87", false, 0x87, true},   {"reads 8E", false, 0x8E, true},   {"reads 86", false, 0x86, false},
        {"reads 80 short", false, 0x80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        host.giveUpTimes.clear();
        reader->faults.errorCode = c.code;
        (c.writes ? reader->faults.writeErrors : reader->faults.readErrors) = 1000;
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
        ASSERT_TRUE(runUntilIdle());
        reader->faults.writeErrors = reader->faults.readErrors = 0;
        ASSERT_EQ(host.giveUpTimes.size(), 1);
        ASSERT_FALSE(host.english().isEmpty());
        EXPECT_EQ(host.english().last() == kNotInField, c.advice) << host.english().join('|').toStdString();
        EXPECT_EQ(host.russian().last() == kNotInFieldRussian, c.advice);
        // The advice, when given, appears once and only as the last line.
        EXPECT_EQ(host.english().count(kNotInField), c.advice ? 1 : 0);
    }

    // A request that recovers from an 87 and later dies in silence gets no advice:
    // the code belongs to the request it came with.
    host.log.clear();
    reader->faults.errorCode = 0x87;
    reader->faults.writeErrors = 1;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    host.log.clear();
    reader->faults.noReply = true;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle(10000));
    EXPECT_EQ(host.english(), (QStringList{kChipNotRespond}));
}

TEST_F(MailboxExchangeTest, ReadFailuresFromGroupThreeOnAreLogged)
{
    // Seven groups are 224 tag bytes; less the 24 bytes before the payload, that leaves exactly
    // this 200-byte answer.
    QByteArray answer(200, '\x33');
    detector.setHandler(55, [&answer](const QByteArray&) { return answer; });
    const QString retry = QStringLiteral("NFC Chip does not respond! Error Code: 87 Retry.");
    struct Case {
        int group; // the group whose read fails twice
        QStringList log;
    } cases[] = {
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {retry, retry}},
        {6, {retry, retry}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        host.log.clear();
        host.completionTimes.clear();
        exchange.CountBlockRead = 7;
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(55, 1, {}, 0));
        // Until the read of the group is next.
        ASSERT_TRUE(t.clock.runUntil(
            [this, &c] { return exchange.FlagStateOnOff == 4 && exchange.CounterBuffGet == c.group; }, 10000));
        reader->faults.readErrors = 2;
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(host.english(), c.log);
        // Both injected failures were counted, whichever group they hit, and the answer still
        // arrives whole.
        EXPECT_EQ(exchange.CounterErrGet, 2);
        EXPECT_EQ(host.completionTimes.size(), 1);
        EXPECT_EQ(exchange.answerPayload().left(200), answer);
    }
}

TEST_F(MailboxExchangeTest, SilentReaderIsReportedAndHandedBack)
{
    reader->faults.noReply = true;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle(10000));
    EXPECT_EQ(reader->received().size(), 1); // the field on that was never answered
    EXPECT_EQ(host.english(), (QStringList{kChipNotRespond}));
    ASSERT_EQ(host.giveUpTimes.size(), 1);
    // The field on goes out on the first 45 ms tick, and the give-up comes exactly one reply
    // timeout later.
    EXPECT_EQ(host.giveUpTimes[0], 45 + MailboxExchange::kReplyTimeoutMs);
    EXPECT_FALSE(exchange.Timer4().isActive());
    // The give-up also ends the reply wait, so the next request is accepted at once.
    EXPECT_FALSE(exchange.waitingForReply());

    reader->faults.noReply = false;
    host.log.clear();
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(MailboxExchangeTest, BootloaderTakingTheReaderOverEndsTheReplyWait)
{
    reader->faults.noReply = true;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilFrames(1));
    ASSERT_TRUE(exchange.waitingForReply());
    // Bootloader work leaves the mailbox state and installs its own handler.
    exchange.FlagStateOnOff = 0;
    int bootloaderReports = 0;
    t.hid.setInputHandler(reader->instanceId(), [&](const QByteArray&) { ++bootloaderReports; });
    // Ten seconds is more than the reply timeout, since the silent-reader give-up comes within 10
    // s. Yet with state 0 no give-up and no log line follows.
    t.clock.advance(10000);
    EXPECT_TRUE(host.giveUpTimes.isEmpty());
    EXPECT_TRUE(host.log.isEmpty());
    reader->faults.noReply = false;
    // The next field on is answered, and the reply reaches the installed bootloader handler rather
    // than the exchange.
    exchange.SwitchOn();
    t.clock.advance(10);
    EXPECT_EQ(bootloaderReports, 1);
}

TEST_F(MailboxExchangeTest, CursorAndControlsWhileMonitoringIsStopped)
{
    host.startMon = 1;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    // The busy cursor and the disabled unit boxes are set inside CR95HF_MakeRequest, before any
    // frame goes out.
    EXPECT_TRUE(host.busyCursor);
    EXPECT_FALSE(host.unitBoxesEnabled);
    host.switchPanelEnabled = false;
    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(host.busyCursor);
    EXPECT_TRUE(host.switchPanelEnabled);
}

TEST_F(MailboxExchangeTest, LivePollLeavesCursorAndControlsAlone)
{
    host.startMon = 0;
    host.stopTimerForGetDataSensors = 0;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(20, 1, {}, 0));
    // With StartMon and StopTimerForGetDataSensors both 0 the request is a live poll, and the
    // cursor is never touched.
    EXPECT_EQ(host.busyCursorCalls, 0);
    EXPECT_TRUE(host.unitBoxesEnabled);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(exchange.NumberCommand1byte, 20);
}

TEST_F(MailboxExchangeTest, DispatchMayStartTheNextRequest)
{
    QList<int> answered;
    // The hook starts command 47 from inside the dispatch of 46 without calling clearBusy first.
    // It is accepted, since answered ends as {46, 47}.
    host.onComplete = [&] {
        answered.append(exchange.NumberCommand1byte);
        if (exchange.NumberCommand1byte == 46)
            exchange.CR95HF_MakeRequest(47, 1, {}, 0);
    };
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(t.clock.runUntil([&] { return answered.size() == 2; }, 20000));
    EXPECT_EQ(answered, (QList<int>{46, 47}));
    EXPECT_FALSE(exchange.isBusy());
}

TEST_F(MailboxExchangeTest, OversizePayloadIsRefusedWithoutSending)
{
    // 238 bytes is refused: the call returns false, the exchange is not busy, the cursor is not
    // set, and nothing is sent even after a second.
    EXPECT_FALSE(exchange.CR95HF_MakeRequest(9, 1, QByteArray(300, 'x'), 238));
    EXPECT_FALSE(exchange.isBusy());
    EXPECT_FALSE(host.busyCursor);
    t.clock.advance(1000);
    EXPECT_TRUE(reader->received().isEmpty());
    // The largest payload fits and goes through.
    detector.setHandler(9, [](const QByteArray&) { return QByteArray(); });
    // 237 bytes is the largest accepted length, and the detector receives the payload whole.
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(9, 1, QByteArray(237, 'x'), 237));
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(takenRequests().size(), 1);
    EXPECT_EQ(takenRequests()[0].payload, QByteArray(237, 'x'));
}

TEST_F(MailboxExchangeTest, ReplyAfterTheExchangeIsGoneIsIgnored)
{
    auto owned = std::make_unique<MailboxExchange>(t.clock, t.hid, host);
    owned->setReader(reader->instanceId());
    // Detaches the fixture's exchange, so only the owned exchange handles this reader's replies.
    exchange.setReader(0);
    ASSERT_TRUE(owned->CR95HF_MakeRequest(46, 1, {}, 0));
    ASSERT_TRUE(runUntilFrames(1));
    ASSERT_EQ(t.hid.pendingReplies(), 1);
    // Destroyed while its field-on reply is still in flight. When the reply arrives, no completion
    // and no further frame follows.
    owned.reset();
    t.clock.advance(100);
    EXPECT_EQ(reader->received().size(), 1);
    EXPECT_TRUE(host.completionTimes.isEmpty());
}

TEST_F(MailboxExchangeTest, BootloaderStateLeavesFieldConfirmationsToTheWindow)
{
    // State 0 marks bootloader work. Field confirmations go to the host's bootloader callbacks,
    // and the mailbox state and timer stay untouched.
    exchange.FlagStateOnOff = 0;
    exchange.installAnswerSwitchOn();
    exchange.SwitchOn();
    t.clock.advance(10);
    EXPECT_EQ(host.bootloaderFieldOns, 1);
    EXPECT_EQ(exchange.FlagStateOnOff, 0);
    EXPECT_FALSE(exchange.Timer4().isActive());

    exchange.installAnswerSwitchOff();
    exchange.SwitchOff();
    t.clock.advance(10);
    EXPECT_EQ(host.bootloaderFieldOffs, 1);

    // After a finished firmware transfer a field-off confirmation does nothing.
    host.ignoreFieldOff = true;
    // This holds even in state 4, where a field-off confirmation otherwise dispatches the answer.
    exchange.FlagStateOnOff = 4;
    exchange.SwitchOff();
    t.clock.advance(10);
    EXPECT_EQ(host.bootloaderFieldOffs, 1);
    EXPECT_TRUE(host.completionTimes.isEmpty());
    EXPECT_EQ(host.commonTails, 0);
}

TEST_F(MailboxExchangeTest, FieldOffOutsideReadingRunsTheCommonTailOnly)
{
    // State 1 is not a reading state, so a field-off confirmation runs only the host's common tail
    // and dispatches nothing.
    exchange.FlagStateOnOff = 1;
    exchange.installAnswerSwitchOff();
    exchange.SwitchOff();
    t.clock.advance(10);
    EXPECT_EQ(host.commonTails, 1);
    EXPECT_TRUE(host.completionTimes.isEmpty());
}

// Stray replies: a reader that answers late, twice, short or not at all.

// Tag memory as earlier answers left it, so that a piece never written shows
// in what the detector takes.
void fillWithOldAnswers(sim::SimTag& tag)
{
    // The bytes cycle through 0x10…0x16 and are never zero, so any block the request did not
    // rewrite shows up in the payload the detector takes.
    for (int i = 0; i < sim::SimTag::kBlocks * sim::SimTag::kBlockSize; ++i)
        tag.setByte(i, std::uint8_t(0x10 + i % 7));
}

// n bytes seed, seed + 3, seed + 6, and so on, wrapping modulo 256 when stored as char.
QByteArray pattern(int n, int seed)
{
    QByteArray p;
    for (int i = 0; i < n; ++i)
        p.append(char(seed + 3 * i));
    return p;
}

// The fate of the n-th frame (counted from 1) of one kind; every other frame
// arrives and is answered once, on time.
std::function<sim::SimReader::Delivery(const QByteArray&)>
faultOn(std::function<bool(const QByteArray&)> kind, int n, sim::SimReader::Delivery fate)
{
    // seen is an init capture in a mutable lambda, so each returned function counts only its own
    // frames of the kind. Frames of other kinds never advance the count.
    return [kind = std::move(kind), n, fate, seen = 0](const QByteArray& f) mutable {
        if (kind(f) && ++seen == n)
            return fate;
        return sim::SimReader::Delivery{};
    };
}

TEST_F(MailboxExchangeTest, LateWriteConfirmationAfterAGiveUpNeverLandsInTheNextRequest)
{
    fillWithOldAnswers(tag);
    const QByteArray payload = pattern(76, 1);
    QList<QByteArray> executed;
    detector.setHandler(6, [&executed](const QByteArray& p) {
        executed.append(p);
        return QByteArray();
    });
    // The fourth block write is confirmed 2.5 s late.
    sim::SimReader::Delivery late;
    // The delay is long enough for the exchange to give up on the reply first, as the chip message
    // and the single give-up show.
    late.extraDelayMs = 2500;
    reader->delivery = faultOn(isWrite, 4, late);
    exchange.CountBlockRead = 1;
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(6, 1, payload, 76));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(host.english(), (QStringList{kChipNotRespond}));
    ASSERT_EQ(host.giveUpTimes.size(), 1);

    // The user sends the same again at once; the old confirmation is on its way.
    ASSERT_EQ(t.hid.pendingReplies(), 1);
    host.log.clear();
    exchange.clearBusy();
    // Exactly one executed payload, equal to payload, shows that every piece of this request was
    // written. Any block left unwritten would carry the non-zero bytes of fillWithOldAnswers.
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(6, 1, payload, 76));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_EQ(executed, (QList<QByteArray>{payload}));
    EXPECT_EQ(exchange.NumberCommand1byte, 6);
}

TEST_F(MailboxExchangeTest, StrayRepliesNeverAdvanceTheExchange)
{
    using Delivery = sim::SimReader::Delivery;
    // Delivers the reply twice, the copy arriving gapMs after the first.
    auto twice = [](int gapMs) {
        Delivery d;
        d.copies = 2;
        d.copyGapMs = gapMs;
        return d;
    };
    // Truncates the reply to the given number of bytes; 0 leaves it empty.
    auto cut = [](int bytes) {
        Delivery d;
        d.truncateTo = bytes;
        return d;
    };
    Delivery late;
    late.extraDelayMs = 1500;
    // Group g starts at block 8g, and that block number sits at byte 5 of the read frame.
    auto isGroupRead = [](int g) {
        return [g](const QByteArray& f) { return isRead(f) && std::uint8_t(f[5]) == 8 * g; };
    };
    struct Case {
        const char* name;
        std::function<bool(const QByteArray&)> kind;
        int n;
        Delivery fate;
        int readsOfGroupZero; // at least
    } cases[] = {
        {"write confirmed twice at once", isWrite, 3, twice(1), 1},
        {"write confirmed again during the next write", isWrite, 3, twice(46), 1},
        {"write confirmed again much later", isWrite, 5, twice(400), 1},
        {"count write confirmed twice", isWrite, 22, twice(46), 1},
        {"closing write confirmed twice", isWrite, 23, twice(1), 1},
        {"write confirmation cut short", isWrite, 7, cut(1), 1},
        {"write confirmation empty", isWrite, 9, cut(0), 1},
        {"write confirmed late", isWrite, 2, late, 1},
        {"field on confirmed twice", isFieldOn, 1, twice(46), 1},
        {"field off confirmed twice", isFieldOff, 1, twice(46), 1},
        {"group 0 answered twice", isGroupRead(0), 1, twice(46), 2},
        {"group 2 answered again during the extra read", isGroupRead(2), 1, twice(46), 2},
        {"group 1 cut short", isGroupRead(1), 1, cut(20), 1},
        {"group 1 reply empty", isGroupRead(1), 1, cut(0), 1},
    };
    // With 4 groups, 128 − 24 = 104 payload bytes, enough to hold the whole 100-byte answer.
    const QByteArray payload = pattern(57, 7);
    const QByteArray answer = pattern(100, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillWithOldAnswers(tag);
        QList<QByteArray> executed;
        detector.setHandler(85, [&](const QByteArray& p) {
            executed.append(p);
            return answer;
        });
        host.log.clear();
        host.completionTimes.clear();
        host.giveUpTimes.clear();
        reader->clearReceived();
        reader->delivery = faultOn(c.kind, c.n, c.fate);
        exchange.CountBlockRead = 4;
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(85, 1, payload, int(payload.size())));
        ASSERT_TRUE(runUntilIdle());
        // Lets any doubled or late reply still in flight arrive after the exchange is idle, so any
        // effect it has shows in the checks that follow.
        t.clock.advance(3000); // whatever is still on its way
        EXPECT_EQ(executed, (QList<QByteArray>{payload}));
        EXPECT_EQ(host.completionTimes.size(), 1);
        EXPECT_TRUE(host.giveUpTimes.isEmpty());
        EXPECT_EQ(exchange.NumberCommand1byte, 85);
        EXPECT_EQ(exchange.answerPayload().left(answer.size()), answer);
        const auto& frames = reader->received();
        // Only a lower bound: a doubled group-0 reply may lead to another group-0 read.
        EXPECT_GE(std::count_if(frames.begin(), frames.end(), isGroupRead(0)), c.readsOfGroupZero);
        EXPECT_FALSE(exchange.isBusy());
        exchange.clearBusy();
    }
    reader->delivery = nullptr;
}

TEST_F(MailboxExchangeTest, AnswerToAnotherCommandIsWaitedOutLikeOneNotReady)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
    } cases[] = {
        {"detector echoes another number", [this] { detector.faults.answerCommand = 46; }},
        {"an earlier answer is still in the tag",
         [this] {
             // The detector ignores the request, so the tag keeps a ready answer to 46 from
             // before.
             detector.faults.ignoreRequests = true;
             tag.setByte(request::kCommandByte, 46);
             tag.setByte(request::kReadyByte, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        detector.faults = {};
        c.setUp();
        host.log.clear();
        host.giveUpTimes.clear();
        reader->clearReceived();
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(47, 1, {}, 0));
        ASSERT_TRUE(runUntilIdle());
        EXPECT_TRUE(host.completionTimes.isEmpty());
        EXPECT_EQ(host.english(), (QStringList{kDidNotRespond, kDidNotRespond, kDidNotRespond, kDidNotRespond,
                                               kDidNotRespond, kNotRespond, kStopRead}));
        EXPECT_EQ(host.giveUpTimes.size(), 1);
        const auto& frames = reader->received();
        // Eight reads, the same count as with a detector that is never ready.
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(), isRead), 8);
    }
    // The echo of the request's own number is taken.
    detector.faults = {};
    host.log.clear();
    ASSERT_TRUE(exchange.CR95HF_MakeRequest(47, 1, {}, 0));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(MailboxExchangeTest, OneShotRequestIsNeverWrittenAgainAndItsGiveUpSaysItMayHaveRun)
{
    // The detector takes the request, but its answer carries another
    // command's byte: a setting may be written again, a one-shot never.
    struct Case {
        int command;
        bool procedureStep; // sent by a calibration step
        int written;        // times the detector took the request
    } cases[] = {
        {19, false, 1}, // clear log
        {56, false, 1}, // reset statistics
        {9, false, 1},  // MIPEX
        {7, true, 1},   // a coefficient write of a calibration step
        {7, false, 2},  // the same write from the Sensors page
        {47, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto takenBefore = takenRequests().size();
        detector.faults = {};
        // Every answer carries command 46, so no case ever matches its own command and each one
        // ends in a give-up.
        detector.faults.answerCommand = 46;
        detector.setHandler(c.command, [&c](const QByteArray&) { return QByteArray(40, char(c.command)); });
        // The hook returns the case's procedureStep flag, so command 7 is a one-shot request only
        // when sent by a calibration step.
        exchange.requestsAreOneShot = [&c] { return c.procedureStep; };
        host.log.clear();
        host.giveUpTimes.clear();
        reader->clearReceived();
        exchange.CountBlockRead = 2;
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(std::uint16_t(c.command), 1, {}, 0));
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(takenRequests().size() - takenBefore, c.written);
        EXPECT_EQ(host.giveUpTimes.size(), 1);
        // Read within the counts: nine reads of group 0 in all.
        const auto& frames = reader->received();
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(), isRead), 8);
        const QString mayHaveRun = QStringLiteral("Command %1 may have been executed: check the detector before "
                                                  "sending it again.")
                                       .arg(c.command);
        // A request taken only once was never rewritten, and only then does the log end with the
        // may-have-run line instead of the stop line.
        const bool oneShot = c.written == 1;
        EXPECT_EQ(host.english().contains(mayHaveRun), oneShot);
        EXPECT_EQ(host.english().last(), oneShot ? mayHaveRun : kStopRead);
        EXPECT_TRUE(host.allRed());
    }
}

TEST_F(MailboxExchangeTest, DispatchMarkingBusyWithNothingRunningIsUndone)
{
    struct Case {
        const char* name;
        bool startsNext; // the decoder sends the next request
    } cases[] = {{"nothing started", false}, {"next request started", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.completionTimes.clear();
        host.onComplete = [&] {
            host.onComplete = nullptr;
            exchange.WaitFinishComnd = 1; // what the dispatch does for command 51
            if (c.startsNext) {
                exchange.clearBusy();
                exchange.CR95HF_MakeRequest(47, 1, {}, 0);
            }
        };
        host.switchPanelEnabled = false;
        ASSERT_TRUE(exchange.CR95HF_MakeRequest(46, 1, {}, 0));
        ASSERT_TRUE(t.clock.runUntil([&] { return host.completionTimes.size() == 1; }, 20000));
        // After the dispatch the exchange is busy only if the hook started the next request. The
        // WaitFinishComnd set with nothing started does not leave it busy.
        EXPECT_EQ(exchange.isBusy(), c.startsNext);
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(host.completionTimes.size(), c.startsNext ? 2 : 1);
        // Either way the switch panel, disabled before the request, ends up enabled.
        EXPECT_TRUE(host.switchPanelEnabled);
    }
}

// A bootloader answering memory reads: a block-0 frame A2 B2 + address puts
// A3 B3, the address and 480 bytes of pattern into tag memory.
class BootloaderDetector final : public sim::SimDetector {
public:
    void blockWritten(sim::SimTag& tag, int block, const QByteArray& data) override
    {
        // The base records the write first. Only a block-0 write starting A2 B2 is acted on, and
        // tag byte 4, written earlier as block 1, seeds the pattern. That is why block 1 must be
        // written before block 0.
        SimDetector::blockWritten(tag, block, data);
        if (block != 0 || data.left(2) != QByteArray::fromHex("A2B2"))
            return;
        ++requestsSeen;
        QByteArray answer = QByteArray::fromHex("A3B30000");
        for (int i = 0; i < 480; ++i)
            answer.append(char((i + tag.byte(4)) & 0xFF));
        answer.append(QByteArray(4, '\x11'));
        pending = answer;
    }
    void beforeRead(sim::SimTag& tag, int firstBlock) override
    {
        // Acts on a read starting at block 0 with an answer pending. It lets missedReads such
        // reads find no marker, then puts the whole 488-byte answer into tag memory at byte 0 and
        // drops it, so later reads see it.
        if (firstBlock != 0 || pending.isEmpty())
            return;
        if (missedReads > 0) {
            --missedReads;
            return;
        }
        tag.setBytes(0, pending);
        pending.clear();
    }

    // The number of group-0 reads that still find no marker.
    int missedReads = 0; // group-0 reads that still find no marker
    int requestsSeen = 0;

private:
    QByteArray pending;
};

class BootLogExchange : public MailboxExchangeTest {
protected:
    BootLogExchange()
    {
        // Replaces the fixture's detector with the bootloader. FlagStartGetLog 1 gives the log
        // timing, and 16 groups are 512 tag bytes, enough for the 488-byte answer.
        reader->setTag(&tag, &boot);
        host.flagStartGetLog = 1;
        exchange.CountBlockRead = 16;
    }
    // Block request for flash address 0x2800: A2 B2, address, 0 0.
    const QByteArray frame = QByteArray::fromHex("A2B20028000000 00");
    BootloaderDetector boot;
};

TEST_F(BootLogExchange, WritesBlockOneThenBlockZeroAndDispatchesAs18)
{
    tag.setByte(17, 99); // whatever the tag says, the answer is a log block
    exchange.startBootLogRequest(frame);
    ASSERT_TRUE(runUntilIdle());

    QList<QByteArray> expected;
    expected.append(cr95hf::fieldOn(kLen));
    expected.append(cr95hf::blockWrite(1, {0x00, 0x00, 0x00, 0x00}, kLen));
    expected.append(cr95hf::blockWrite(0, {0xA2, 0xB2, 0x00, 0x28}, kLen));
    expected.append(cr95hf::fieldOff(kLen));
    expected.append(cr95hf::fieldOn(kLen));
    // 16 groups plus the extra read make 17 reads, 23 frames in all.
    for (int g = 0; g <= 16; ++g)
        expected.append(cr95hf::readEightBlocks(cr95hf::groupFirstBlock(g), kLen));
    expected.append(cr95hf::fieldOff(kLen));
    EXPECT_EQ(hexList(reader->received()), hexList(expected));

    ASSERT_EQ(host.completionTimes.size(), 1);
    EXPECT_EQ(exchange.NumberCommand1byte, 18);
    EXPECT_TRUE(host.log.isEmpty());
    const auto& buf = exchange.receiveBuffer();
    EXPECT_EQ(buf[0], 0xA3);
    EXPECT_EQ(buf[1], 0xB3);
    // Block 1 was all zero, so the seed is 0 and answer byte 4 + i is i.
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ(buf[std::size_t(4 + i)], std::uint8_t(i)) << i;
    EXPECT_EQ(buf[484], 0x11);
    // No capability container in the log variant.
    EXPECT_EQ(boot.block0Words().size(), 1);
}

TEST_F(BootLogExchange, FiveMillisecondTicksAndThreeHundredMillisecondWait)
{
    auto trace = std::make_unique<FrameTrace>(t.clock, t.dir.path() + QStringLiteral("/log.txt"));
    t.hid.setTrace(trace.get());
    exchange.startBootLogRequest(frame);
    ASSERT_TRUE(runUntilIdle());
    t.hid.setTrace(nullptr);
    const QList<Traced> l = readTrace(t.dir.path() + QStringLiteral("/log.txt"));
    // 23 frames out and their 23 replies.
    ASSERT_EQ(l.size(), 2 * 23);
    EXPECT_DOUBLE_EQ(l[0].ms, 5);               // field on
    EXPECT_DOUBLE_EQ(l[2].ms - l[1].ms, 5);     // block 1
    EXPECT_DOUBLE_EQ(l[4].ms - l[3].ms, 5);     // block 0
    // The field goes off as soon as the block-0 write is confirmed, with no tick in between.
    EXPECT_DOUBLE_EQ(l[6].ms, l[5].ms);         // field off at once
    EXPECT_DOUBLE_EQ(l[8].ms - l[7].ms, 500);   // field on
    EXPECT_DOUBLE_EQ(l[10].ms - l[9].ms, 300);  // first read
    EXPECT_DOUBLE_EQ(l[12].ms - l[11].ms, 5);   // group 1
}

TEST_F(BootLogExchange, SlowFieldOffConfirmationLeavesTheFrameInBlockZero)
{
    // The field-off confirmation arrives after the next 5 ms tick.
    reader->latencyMs = 12;
    reader->writeLatencyMs = 2;
    reader->readLatencyMs = 2;
    exchange.startBootLogRequest(frame);
    ASSERT_TRUE(runUntilIdle());
    QList<int> writes;
    for (const auto& f : reader->received())
        if (isWrite(f))
            writes.append(writtenBlock(f));
    // There is still one write of each block: the tick that passes during the slow field-off
    // confirmation sends no further write.
    EXPECT_EQ(writes, (QList<int>{1, 0}));
    EXPECT_EQ(boot.block0Words().size(), 1);
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(BootLogExchange, MissingMarkerIsReadAgainThenTheRequestRewritten)
{
    boot.missedReads = 4; // three misses force the rewrite; one more after it
    exchange.startBootLogRequest(frame);
    ASSERT_TRUE(runUntilIdle());

    QList<int> writes;
    for (const auto& f : reader->received())
        if (isWrite(f))
            writes.append(writtenBlock(f));
    // Written again from piece 1.
    EXPECT_EQ(writes, (QList<int>{1, 0, 1, 0}));
    EXPECT_EQ(boot.requestsSeen, 2);
    EXPECT_EQ(host.completionTimes.size(), 1);
    EXPECT_EQ(exchange.NumberCommand1byte, 18);
    // Counts the single rewrite of the log request.
    EXPECT_EQ(exchange.CounterSendReqLog, 1);
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(BootLogExchange, MarkerRereadsWait400ThenOneMillisecond)
{
    boot.missedReads = 1;
    auto trace = std::make_unique<FrameTrace>(t.clock, t.dir.path() + QStringLiteral("/m.txt"));
    t.hid.setTrace(trace.get());
    exchange.startBootLogRequest(frame);
    ASSERT_TRUE(runUntilIdle());
    t.hid.setTrace(nullptr);
    const QList<Traced> l = readTrace(t.dir.path() + QStringLiteral("/m.txt"));
    // ... first read (no marker), 400 ms, field on, 1 ms, read again.
    const int firstRead = [&] {
        for (int i = 0; i < l.size(); ++i)
            if (l[i].out && isRead(l[i].bytes))
                return i;
        return -1;
    }();
    ASSERT_GT(firstRead, 0);
    // After the missed read, the field is switched on again 400 ms after that read's reply. The
    // read then repeats 1 ms after the field-on reply.
    ASSERT_TRUE(isFieldOn(l[firstRead + 2].bytes));
    EXPECT_DOUBLE_EQ(l[firstRead + 2].ms - l[firstRead + 1].ms, 400);
    ASSERT_TRUE(isRead(l[firstRead + 4].bytes));
    EXPECT_DOUBLE_EQ(l[firstRead + 4].ms - l[firstRead + 3].ms, 1);
    EXPECT_EQ(host.completionTimes.size(), 1);
}

TEST_F(BootLogExchange, BootloaderThatNeverAnswersIsGivenUp)
{
    boot.missedReads = 1000;
    exchange.startBootLogRequest(frame);
    ASSERT_TRUE(runUntilIdle(60000));
    // The request is written three times before the give-up.
    EXPECT_EQ(boot.requestsSeen, 3);
    EXPECT_EQ(host.english(), (QStringList{kNotRespond, kStopRead}));
    EXPECT_EQ(host.giveUpTimes.size(), 1);
    EXPECT_TRUE(host.completionTimes.isEmpty());
    EXPECT_FALSE(exchange.Timer4().isActive());
    // The give-up ends both the timer and the reply wait.
    EXPECT_FALSE(exchange.waitingForReply());
}

} // namespace
} // namespace zt
