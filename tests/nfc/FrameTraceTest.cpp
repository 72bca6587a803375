#include "nfc/FrameTrace.h"

#include "nfc/CR95HF.h"
#include "radio/RadioPage.h"
#include "support/DeviceBench.h"
#include "platform/VirtualClock.h"
#include "sim/SimController.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zt {
namespace {

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromLatin1(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A clock standing at a given time, for the decimals of the time stamp.
class StillClock final : public Clock {
public:
    std::unique_ptr<Timer> createTimer() override { return nullptr; }
    QDateTime now() const override { return {}; }
    double elapsedMs() const override { return ms; }
    double ms = 0;
};

class FrameTraceOnSimulator : public ::testing::Test {
protected:
    FrameTraceOnSimulator()
    {
        path = dir.filePath(QStringLiteral("frames.trace"));
        trace = std::make_unique<FrameTrace>(clock, path);
        hid.setTrace(trace.get());
        reader = &hid.plugReader(false);
        id = reader->instanceId();
        EXPECT_TRUE(hid.checkOut(id));
        hid.setInputHandler(id, [this](const QByteArray& d) { replies.append(d); });
    }
    ~FrameTraceOnSimulator() override { hid.setTrace(nullptr); }

    QTemporaryDir dir;
    QString path;
    VirtualClock clock;
    sim::SimController hid{clock};
    std::unique_ptr<FrameTrace> trace;
    sim::SimReader* reader = nullptr;
    HidHandle id = 0;
    QList<QByteArray> replies;
};

TEST_F(FrameTraceOnSimulator, OneLinePerReportBothWays)
{
    reader->latencyMs = 7;
    clock.advance(5);
    ASSERT_TRUE(hid.writeReport(id, cr95hf::echo(64)));
    clock.advance(20);
    ASSERT_EQ(replies.size(), 1);

    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 2);
    // OUT: the whole report, report ID first.
    EXPECT_EQ(lines[0], QStringLiteral("5.000 %1 OUT 01 55").arg(id) + QString(" CC").repeated(62));
    // IN: the data as the handler sees it, from data byte 0.
    EXPECT_EQ(lines[1], QStringLiteral("12.000 %1 IN 55").arg(id) + QString(" 00").repeated(62));
}

TEST_F(FrameTraceOnSimulator, TracesEveryReaderUnderItsOwnId)
{
    sim::SimReader& second = hid.plugReader(false);
    const HidHandle id2 = second.instanceId();
    ASSERT_TRUE(hid.checkOut(id2));
    second.latencyMs = 1;
    reader->latencyMs = 3;

    ASSERT_TRUE(hid.writeReport(id, cr95hf::fieldOn(64)));
    ASSERT_TRUE(hid.writeReport(id2, cr95hf::boardCommand(0xBC, 64)));
    clock.advance(10);

    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0.000 %1 OUT 01 02 02 01 0D 00").arg(id)))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0.000 %1 OUT 02 BC CC").arg(id2))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("1.000 %1 IN BC 00").arg(id2))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("3.000 %1 IN 00 00").arg(id))) << lines[3].toStdString();
}

TEST_F(FrameTraceOnSimulator, WriteWithoutReplyLeavesOnlyTheOutLine)
{
    reader->faults.noReply = true;
    ASSERT_TRUE(hid.writeReport(id, cr95hf::echo(64)));
    clock.advance(100);
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" OUT ")));
}

TEST(FrameTrace, TimeStampHasThreeDecimals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.trace"));
    StillClock clock;
    FrameTrace trace(clock, path);
    ASSERT_TRUE(trace.isOpen());
    const struct {
        double ms;
        const char* stamp;
    } cases[] = {{0.0, "0.000"}, {0.0004, "0.000"}, {1234.5678, "1234.568"}, {45000.25, "45000.250"}};
    for (const auto& c : cases) {
        clock.ms = c.ms;
        trace.record(3, FrameTrace::Direction::In, QByteArray::fromHex("80"));
    }
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i], QString::fromLatin1(cases[i].stamp) + QStringLiteral(" 3 IN 80"));
}

TEST(FrameTrace, AppendsToAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.trace"));
    StillClock clock;
    {
        FrameTrace first(clock, path);
        first.record(1, FrameTrace::Direction::Out, QByteArray::fromHex("0155"));
    }
    {
        FrameTrace second(clock, path);
        second.record(2, FrameTrace::Direction::Out, QByteArray::fromHex("02BC"));
    }
    EXPECT_EQ(readLines(path), (QStringList{"0.000 1 OUT 01 55", "0.000 2 OUT 02 BC"}));
}

TEST(FrameTrace, NotesOfTheHidLayerTakeOneLineEach)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.trace"));
    StillClock clock;
    clock.ms = 12.5;
    VirtualClock simClock;
    sim::SimController hid(simClock);
    const HidHandle reader = hid.plugReader(false).instanceId();
    hid.setOpenFails(reader, true);
    {
        FrameTrace trace(clock, path);
        trace.note(3, QStringLiteral("two\nlines"));
        hid.setTrace(&trace);
        EXPECT_FALSE(hid.checkOut(reader));
        hid.setTrace(nullptr);
    }
    EXPECT_EQ(readLines(path), (QStringList{"12.500 3 NOTE two lines",
                                            QStringLiteral("12.500 %1 NOTE 0483:D0D0 cannot be opened: permission denied")
                                                .arg(reader)}));
}

TEST(FrameTrace, EmptyReportGivesALineWithoutBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.trace"));
    StillClock clock;
    FrameTrace trace(clock, path);
    trace.record(1, FrameTrace::Direction::In, QByteArray());
    EXPECT_EQ(readLines(path), QStringList{"0.000 1 IN "});
}

TEST(FrameTrace, UnwritableFileIsReportedAndRecordingIsHarmless)
{
    QTemporaryDir dir;
    StillClock clock;
    // A folder cannot be opened as a file.
    FrameTrace trace(clock, dir.path());
    EXPECT_FALSE(trace.isOpen());
    EXPECT_FALSE(trace.errorString().isEmpty());
    trace.record(1, FrameTrace::Direction::Out, QByteArray::fromHex("0155"));
}

TEST(FrameTrace, ANewTraceIsReadableByItsOwnerOnly)
{
    // It may carry session keys on their way to a detector.
    QTemporaryDir dir;
    StillClock clock;
    const QString path = dir.filePath(QStringLiteral("keys.trace"));
    FrameTrace trace(clock, path);
    ASSERT_TRUE(trace.isOpen());
    trace.record(1, FrameTrace::Direction::Out, QByteArray::fromHex("0155"));
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    EXPECT_TRUE(p.testFlag(QFileDevice::ReadOwner));
    EXPECT_TRUE(p.testFlag(QFileDevice::WriteOwner));
    for (auto other : {QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ReadOther,
                       QFileDevice::WriteOther})
        EXPECT_FALSE(p.testFlag(other));
}

TEST(FrameTrace, AnExistingTraceBecomesItsOwnersAloneAndKeepsItsLines)
{
    QTemporaryDir dir;
    StillClock clock;
    const QString path = dir.filePath(QStringLiteral("old.trace"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("0.000 1 NOTE earlier\n");
        old.close();
        ASSERT_TRUE(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther));
    }
    FrameTrace trace(clock, path);
    ASSERT_TRUE(trace.isOpen());
    trace.note(1, QStringLiteral("later"));
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readLines(path), (QStringList{"0.000 1 NOTE earlier", "0.000 1 NOTE later"}));
}

// Every run of four bytes of a key as the trace would write it in clear.
QStringList keyRuns(const QByteArray& key)
{
    QStringList out;
    for (int i = 0; i + 4 <= key.size(); ++i)
        out << QString::fromLatin1(key.mid(i, 4).toHex(' ').toUpper());
    return out;
}

TEST(FrameTrace, SessionKeysGoInMaskedBothWays)
{
    test::DeviceBench b({.open = false});
    const QString path = b.t.dir.filePath(QStringLiteral("keys.trace"));
    FrameTrace trace(b.t.clock, path);
    b.t.hid.setTrace(&trace);
    b.open();
    auto& radio = *qobject_cast<RadioPage*>(b.window->page(TMDIChild::PageRadio));
    const QString nwk = QStringLiteral("D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0");
    const QString app = QStringLiteral("E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0");
    // Until the keys travel nothing is masked.
    EXPECT_FALSE(readLines(path).join('\n').contains(QStringLiteral("**")));
    radio.nwkSKeyEdit->setText(nwk);
    radio.appSKeyEdit->setText(app);
    ASSERT_EQ(test::commandsOf(test::requestsOf(b, [&] { radio.putKeysButton->click(); })), QList<int>{71});
    // What the detector keeps now comes back in the answer of 72.
    ASSERT_EQ(test::commandsOf(test::requestsOf(b, [&] { radio.getKeysButton->click(); })), QList<int>{72});
    EXPECT_EQ(radio.nwkSKeyEdit->text(), nwk);
    b.t.hid.setTrace(nullptr);

    const QString text = readLines(path).join('\n');
    EXPECT_TRUE(text.contains(QStringLiteral("**")));
    for (const QString& key : {nwk, app})
        for (const QString& run : keyRuns(QByteArray::fromHex(key.toLatin1())))
            EXPECT_FALSE(text.contains(run)) << run.toStdString();
    // The frames around the keys stay in clear: the command numbers of both.
    EXPECT_TRUE(text.contains(QStringLiteral(" 47 00 ")) && text.contains(QStringLiteral(" 48 00 ")));
}

TEST(FrameTrace, PathFromArguments)
{
    const struct {
        const char* name;
        QStringList args;
        QString env;
        QString expected;
    } cases[] = {
        {"argument wins over the environment", {"/trace=/tmp/a.trace"}, "/tmp/env.trace", "/tmp/a.trace"},
        {"argument among others", {"/manufacturing", "/trace=b.trace", "x"}, "", "b.trace"},
        {"no argument: environment", {"/manufacturing"}, "/tmp/env.trace", "/tmp/env.trace"},
        {"neither", {}, "", ""},
        {"empty argument value: environment", {"/trace="}, "/tmp/env.trace", "/tmp/env.trace"},
        {"first of two arguments", {"/trace=one", "/trace=two"}, "", "one"},
        {"value keeps its own '=' and spaces", {"/trace=C:/my logs/a=b.txt"}, "", "C:/my logs/a=b.txt"},
        {"options are case-sensitive", {"/TRACE=x"}, "env", "env"},
        {"prefix must start the argument", {"x/trace=y"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameTrace::pathFromArguments(c.args, c.env), c.expected);
    }
}

} // namespace
} // namespace zt
