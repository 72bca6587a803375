#include "bootloader/FirmwareProgrammer.h"
#include "bootloader/FirmwarePage.h"
#include "device/MainPage.h"
#include "device/OperationLog.h"
#include "nfc/FrameTrace.h"
#include "protocol/FirmwareImage.h"
#include "support/DeviceBench.h"

#include <QFile>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using namespace zt::firmware;
using Phase = FirmwareProgrammer::Phase;

QByteArray testImage(int size, const QByteArray& markers = "SWH1HWS..SWL86LWS")
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + 5) % 256);
    if (!markers.isEmpty())
        b.replace(40, markers.size(), markers);
    return b;
}

QByteArray hexWord(const char* hex) { return QByteArray::fromHex(hex); }

// A device window on a simulated detector, with the Firmware page's
// programmer and a frame trace of everything on the wire.
struct FirmwareBench : DeviceBench {
    explicit FirmwareBench(Options o = {}) : DeviceBench(o)
    {
        tracePath = t.dir.filePath(QStringLiteral("trace.txt"));
        trace = std::make_unique<FrameTrace>(t.clock, tracePath);
        t.hid.setTrace(trace.get());
        window->setActivePage(TMDIChild::PageFirmware);
        settle();
    }
    ~FirmwareBench() { t.hid.setTrace(nullptr); }

    FirmwareProgrammer& programmer() const { return *window->findChild<FirmwareProgrammer*>(); }
    sim::SimFlashProgrammer& flash() { return detector.bootloader().flashProgrammer(); }

    QString writeImage(const QByteArray& bytes, const QString& name = QStringLiteral("fw.bin"))
    {
        const QString path = t.dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void program(const QString& path)
    {
        t.prompts.fileNames << path;
        t.prompts.answers << true;
        programmer().programButton->click();
    }
    // Runs until the transfer is over (or `limitMs` passed).
    bool runTransfer(std::int64_t limitMs = 600000)
    {
        return t.clock.runUntil([this] { return programmer().phase() == Phase::Idle && t.hid.pendingReplies() == 0; },
                                limitMs);
    }
    bool runUntilPhase(Phase p, std::int64_t limitMs = 60000)
    {
        return t.clock.runUntil([this, p] { return programmer().phase() == p; }, limitMs);
    }

    // Trace lines since the last call: (time, OUT/IN, bytes).
    struct Frame {
        double ms;
        bool out;
        QByteArray bytes;
    };
    QList<Frame> takeFrames()
    {
        QFile f(tracePath);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QList<Frame> out;
        for (qsizetype i = linesSeen; i < lines.size(); ++i) {
            const QList<QByteArray> parts = lines[i].split(' ');
            if (parts.size() < 4)
                continue;
            out.append({parts[0].toDouble(), parts[2] == "OUT", QByteArray::fromHex(parts.mid(3).join())});
        }
        linesSeen = lines.size() - 1;
        return out;
    }
    static bool isStatusRead(const Frame& f) { return f.out && f.bytes.startsWith(hexWord("010404022300")); }
    static int writtenBlock(const Frame& f)
    {
        return f.out && f.bytes.startsWith(hexWord("0104070221")) ? int(std::uint8_t(f.bytes[5])) : -1;
    }

    QString tracePath;
    std::unique_ptr<FrameTrace> trace;
    qsizetype linesSeen = 0;
};

TEST(FirmwareProgramming, RefusedImagesSendNothing)
{
    FirmwareBench b;
    b.detector.clearRecords();
    struct Case {
        const char* what;
        QString path; // empty: the dialog is cancelled
        QString inMessage;
    };
    const QString missing = b.t.dir.filePath(QStringLiteral("nowhere/fw.bin"));
    const QString plain = b.writeImage(testImage(2000, "plain image"), "plain.bin");
    const Case cases[] = {
        {"cancelled", QString(), "File not selected!"},
        {"unreadable", missing, "cannot be read"},
        {"empty", b.writeImage({}, "empty.bin"), "empty"},
        // The refusal names the file and the bytes that were searched.
        {"no markers", plain,
         QStringLiteral("\"%1\" holds no major version marker (SWH<version>HWS) in any of its 2000 bytes.").arg(plain)},
        {"no minor", b.writeImage(testImage(2000, "SWH1HWS"), "major.bin"), "SWL"},
        {"two-digit major", b.writeImage(testImage(2000, "SWH10HWSSWL5LWS"), "m10.bin"), "\"10\""},
        {"minor not a number", b.writeImage(testImage(2000, "SWH1HWSSWL8xLWS"), "m8x.bin"), "\"8x\""},
        {"minor above 99", b.writeImage(testImage(2000, "SWH1HWSSWL100LWS"), "m100.bin"), "\"100\""},
    };
    for (const auto& c : cases) {
        b.takeFrames();
        b.t.prompts.asked.clear();
        const int logLines = int(b.log().size());
        if (!c.path.isEmpty())
            b.t.prompts.fileNames << c.path;
        b.programmer().programButton->click();
        b.t.clock.advance(5000);
        ASSERT_EQ(b.t.prompts.messages().size(), 1) << c.what;
        EXPECT_TRUE(b.t.prompts.messages().constFirst().contains(c.inMessage))
            << c.what << ": " << b.t.prompts.messages().constFirst().toStdString();
        EXPECT_TRUE(b.takeFrames().isEmpty()) << c.what;
        EXPECT_EQ(b.log().size(), logLines) << c.what;
        EXPECT_TRUE(b.programmer().programButton->isEnabled()) << c.what;
        EXPECT_EQ(b.programmer().phase(), Phase::Idle) << c.what;
    }
    EXPECT_TRUE(b.detector.block0Words().isEmpty());
}

TEST(FirmwareProgramming, ProgramsTheDetectorAndItReportsTheNewVersion)
{
    struct Case {
        LanguageSetting language;
        bool manufacturing;
        int size;
        QByteArray markers;
        QString version;
        QString shownVersion; // as the Main page shows it
        QStringList lines;
    };
    const Case cases[] = {
        {LanguageSetting::English, true, 1000, "SWH1HWS SWL86LWS", "1.86", "1-86",
         {"Read status bootloader..", "Start Firmware..", "Switching bootloader...", "Erase flash..", "Erase completed", "Send page №0", "Page №0 recorded successfully!", "Send page №1",
          "Page №1 recorded successfully!", "Send page №2", "Page №2 recorded successfully!", "Send last bytes..",
          "Send last bytes..", "Exit from bootloader.", "Read info from device..", "Complete.",
          "The detector runs firmware 1.86.", "Complete!"}},
        {LanguageSetting::Russian, false, 768, "SWL5LWS SWH2HWS", "2.05", "2-05",
         {"Чтение статуса бутлоадера..", "Прошивка..", "Переход в бутлоадер..", "Очистка памяти..", "Очистка завершена!", "Отправление блока №0", "Блок №0 успешно записан!",
          "Отправление блока №1", "Блок №1 успешно записан!", "Отправление блока №2", "Блок №2 успешно записан!",
          "Отправление завершающих байтов..", "Отправление завершающих байтов..", "Выход из режима бутлоадера.",
          "Получение данных о приборе..", "Завершено.", "Прибор работает на прошивке 2.05.", "Успешно завершено!"}},
    };
    for (const auto& c : cases) {
        DeviceBench::Options o;
        o.language = c.language;
        o.manufacturing = c.manufacturing;
        FirmwareBench b(o);
        const QByteArray image = testImage(c.size, c.markers);
        const int from = int(b.log().size());
        b.program(b.writeImage(image));
        EXPECT_FALSE(b.programmer().programButton->isEnabled());
        ASSERT_TRUE(b.runTransfer()) << c.size;

        QStringList lines = linesSince(b, from);
        lines.removeDuplicates(); // the switch word goes out twice a pass, "Erase flash.." once a tick
        QStringList expected = c.lines;
        expected.removeDuplicates();
        // A user-mode window goes on reading its Main page after the check.
        EXPECT_EQ(lines.mid(0, expected.size()), expected);
        EXPECT_EQ(linesSince(b, from).count(c.lines.at(11)), 2) << "one line per end-block half";
        EXPECT_TRUE(b.t.prompts.messages().isEmpty());

        // Success lines are green, steps black.
        const OperationLog& log = b.window->operationLog();
        const QStringList all = b.logTexts();
        EXPECT_EQ(log.colours().at(all.lastIndexOf(c.lines.last())), LogColour::Green);
        EXPECT_EQ(log.colours().at(all.lastIndexOf(c.lines.at(c.lines.size() - 2))), LogColour::Green);
        EXPECT_EQ(log.colours().at(all.lastIndexOf(c.lines.at(12))), LogColour::Black);
        EXPECT_TRUE(redLinesOf(*b.window).isEmpty());
        EXPECT_EQ(b.programmer().progressBar->value(), b.programmer().progressBar->maximum());

        // Zero words, switch, erase, pages with block 0 last, end block, 5588;
        // then the mailbox of the device information request.
        const auto words = b.detector.block0Words();
        const qsizetype exitAt = words.indexOf(hexWord("55880000"));
        ASSERT_GE(exitAt, 3);
        EXPECT_EQ(words.first(), QByteArray(4, '\0'));
        EXPECT_TRUE(words.contains(hexWord("66990000")));
        EXPECT_TRUE(words.contains(hexWord("c0d00000")));
        EXPECT_EQ(words.at(exitAt - 1), endBlock(checkImage(image).version).left(4));
        EXPECT_EQ(words.count(hexWord("55880000")), 1);
        EXPECT_EQ(b.flash().flash().left(c.size), image);
        EXPECT_EQ(b.flash().pagesTaken(), (QList<int>{0, 1, 2}));

        EXPECT_TRUE(b.programmer().programButton->isEnabled());
        EXPECT_EQ(b.programmer().FlagEndWriteFlash, 0);
        EXPECT_EQ(b.programmer().VersionFirmware, c.version);
        EXPECT_FALSE(b.detector.bootloaderMode());

        // The detector runs the new firmware: the next device information says so.
        b.window->setActivePage(TMDIChild::PageMain);
        ASSERT_TRUE(b.settle());
        EXPECT_EQ(b.window->SW_Dev, c.shownVersion);
    }
}

TEST(FirmwareProgramming, MarkerReadsAndPageResend)
{
    FirmwareBench b;
    b.program(b.writeImage(testImage(1000)));
    ASSERT_TRUE(b.runUntilPhase(Phase::Pages));
    // Page 0 goes out; its marker is missing at the first read only.
    b.flash().faults.missingMarkerReads = 1;
    b.takeFrames();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.programmer().CounterForFlashBlock == 1; }, 10000));
    QList<FirmwareBench::Frame> frames = b.takeFrames();
    QList<double> reads;
    QList<int> blocks;
    for (const auto& f : frames) {
        if (FirmwareBench::isStatusRead(f))
            reads << f.ms;
        if (FirmwareBench::writtenBlock(f) >= 0)
            blocks << FirmwareBench::writtenBlock(f);
    }
    ASSERT_EQ(reads.size(), 2);
    EXPECT_DOUBLE_EQ(reads[1] - reads[0], 46.0) << "the second marker read comes 46 ticks after the first";
    ASSERT_GE(blocks.size(), 98);
    EXPECT_EQ(blocks.mid(0, 3), (QList<int>{1, 2, 3}));
    EXPECT_EQ(blocks.at(97), 0) << "block 0 with the page header goes last";

    // Page 1's marker never shows at either read: the whole page is sent again.
    b.flash().faults.missingMarkerReads = 2;
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.programmer().CounterForFlashBlock == 2; }, 10000));
    frames = b.takeFrames();
    int block5 = 0;
    for (const auto& f : frames)
        block5 += FirmwareBench::writtenBlock(f) == 5 ? 1 : 0;
    EXPECT_EQ(block5, 2) << "page 1 sent twice, all 98 blocks";
    ASSERT_TRUE(b.runTransfer());
    EXPECT_EQ(b.logTexts().count("Send page №1"), 2);
    EXPECT_EQ(b.logTexts().count("Page №1 recorded successfully!"), 1);
    EXPECT_EQ(b.flash().pagesTaken(), (QList<int>{0, 1, 1, 2}));
    EXPECT_EQ(b.detector.state.sw_min, 86);
}

TEST(FirmwareProgramming, LostAcknowledgementsAreWrittenAgain)
{
    FirmwareBench b;
    b.program(b.writeImage(testImage(900)));
    ASSERT_TRUE(b.runUntilPhase(Phase::Pages));
    b.reader->faults.lostWriteAcks = 5;
    ASSERT_TRUE(b.runTransfer());
    EXPECT_EQ(b.reader->faults.lostWriteAcks, 0);
    EXPECT_EQ(b.flash().flash().left(900), testImage(900));
    EXPECT_EQ(b.detector.state.sw_min, 86);
}

TEST(FirmwareProgramming, StoppedTransfersCanBeRetried)
{
    struct Case {
        const char* what;
        std::function<void(FirmwareBench&)> fault;
        Phase phase; // the fault strikes here
        QString message;
        QString line;
        std::function<void(FirmwareBench&)> mend;
    };
    const Case cases[] = {
        {"page errors", [](FirmwareBench& b) { b.reader->faults.writeErrors = 100000; }, Phase::Pages, QString(),
         "Firmware of the device is stopped!", [](FirmwareBench& b) { b.reader->faults.writeErrors = 0; }},
        {"last page's marker never seen",
         [](FirmwareBench& b) {
             ASSERT_TRUE(b.t.clock.runUntil([&] { return b.programmer().CounterForFlashBlock == 2; }, 10000));
             b.flash().faults.missingMarkerReads = 100000;
         },
         Phase::Pages, QString(), "Firmware of the device is stopped!",
         [](FirmwareBench& b) { b.flash().faults.missingMarkerReads = 0; }},
        {"erase never ends", [](FirmwareBench& b) { b.flash().faults.eraseNeverEnds = true; }, Phase::Erase, "Error",
         "Firmware of the device is stopped!", [](FirmwareBench& b) { b.flash().faults.eraseNeverEnds = false; }},
        {"reader silent", [](FirmwareBench& b) { b.reader->faults.noReply = true; }, Phase::Pages, QString(),
         "Device not respond!", [](FirmwareBench& b) { b.reader->faults.noReply = false; }},
    };
    for (const auto& c : cases) {
        FirmwareBench b;
        const QString path = b.writeImage(testImage(1000));
        b.program(path);
        ASSERT_TRUE(b.runUntilPhase(c.phase)) << c.what;
        c.fault(b);
        ASSERT_TRUE(b.runTransfer(2000000)) << c.what;
        EXPECT_TRUE(b.logTexts().contains(c.line)) << c.what;
        EXPECT_FALSE(b.logTexts().contains("Complete!")) << c.what;
        EXPECT_EQ(b.t.prompts.messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.what;
        EXPECT_TRUE(b.programmer().programButton->isEnabled()) << c.what;
        EXPECT_TRUE(b.detector.bootloaderMode()) << c.what;
        EXPECT_EQ(b.detector.state.sw_min, 85) << c.what;

        // The retry finds the detector in its bootloader: no switch word.
        c.mend(b);
        b.detector.clearRecords();
        b.program(path);
        ASSERT_TRUE(b.runTransfer()) << c.what;
        EXPECT_FALSE(b.detector.block0Words().contains(hexWord("66990000"))) << c.what;
        EXPECT_TRUE(b.logTexts().contains("Complete!")) << c.what;
        EXPECT_EQ(b.detector.state.sw_min, 86) << c.what;
    }
}

TEST(FirmwareProgramming, FinishedStateEndsWithItsFieldOff)
{
    FirmwareBench b;
    b.program(b.writeImage(testImage(500)));
    ASSERT_TRUE(b.runUntilPhase(Phase::Exit));
    EXPECT_EQ(b.programmer().FlagEndWriteFlash, 2);
    ASSERT_TRUE(b.runTransfer());
    EXPECT_EQ(b.programmer().FlagEndWriteFlash, 0);
    // Later exchanges and their field-off confirmations work as before.
    b.window->mainPage().refreshButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.window->SW_Dev, "1-86");
    EXPECT_EQ(b.logTexts().last(), "Complete.");
}

// Write and read frames as the reader sees them.
bool isBlockWrite(const QByteArray& report, int block, const QByteArray& data = {})
{
    return report.startsWith(hexWord("0104070221")) && int(std::uint8_t(report[5])) == block &&
           (data.isEmpty() || report.mid(6, 4) == data);
}

TEST(FirmwareProgramming, PageCountsOnlyWhenItsMarkerNamesIt)
{
    // Page 1's block-97 reply comes twice, 3 ms apart, and the frame with
    // page 1's header is lost: the copy must not pass for the header's
    // acknowledgement, page 0's marker must not pass for page 1's.
    FirmwareBench b;
    const QByteArray image = testImage(1000);
    const QByteArray page1 = pageBuffer(image, 1);
    bool duplicated = false;
    bool lost = false;
    b.reader->delivery = [&](const QByteArray& report) {
        sim::SimReader::Delivery d;
        if (!duplicated && isBlockWrite(report, 97, page1.mid(97 * 4, 4))) {
            duplicated = true;
            d.copies = 2;
            d.copyGapMs = 3;
        } else if (!lost && isBlockWrite(report, 0, page1.left(4))) {
            lost = true;
            d.frameLost = true;
        }
        return d;
    };
    b.program(b.writeImage(image));
    ASSERT_TRUE(b.runTransfer());
    ASSERT_TRUE(duplicated && lost);
    EXPECT_EQ(b.flash().flash().left(image.size()), image);
    EXPECT_EQ(b.flash().pagesTaken(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(b.logTexts().count("Page №0 recorded successfully!"), 1);
    EXPECT_EQ(b.logTexts().count("Page №1 recorded successfully!"), 1);
    EXPECT_EQ(b.logTexts().count("Send page №1"), 2) << "page 1 goes again once its marker never named it";
    EXPECT_TRUE(b.logTexts().contains("Complete!"));
}

TEST(FirmwareProgramming, EndBlockNeedsBothHalvesAcknowledged)
{
    // A copy of the last header's acknowledgement arrives during the end
    // phase's wait, and the frame with the end block's first half is lost.
    FirmwareBench b;
    const QByteArray image = testImage(1000);
    const QByteArray lastHeader = pageBuffer(image, 2).left(4);
    const QByteArray firstHalf = endBlock(checkImage(image).version).left(4);
    bool duplicated = false;
    bool lost = false;
    b.reader->delivery = [&](const QByteArray& report) {
        sim::SimReader::Delivery d;
        if (!duplicated && isBlockWrite(report, 0, lastHeader)) {
            duplicated = true;
            d.copies = 2;
            d.copyGapMs = 500;
        } else if (!lost && isBlockWrite(report, 0, firstHalf)) {
            lost = true;
            d.frameLost = true;
        }
        return d;
    };
    b.program(b.writeImage(image));
    ASSERT_TRUE(b.runTransfer());
    ASSERT_TRUE(duplicated && lost);
    EXPECT_EQ(b.detector.state.sw_min, 86) << "the end block reached the bootloader before the exit";
    EXPECT_EQ(b.logTexts().count("Send last bytes.."), 2);
    EXPECT_TRUE(b.logTexts().contains("Complete!"));
}

TEST(FirmwareProgramming, EveryPhaseEndsWithinItsDeadlinesAndTheRetrySucceeds)
{
    // The tag is lifted as each phase begins: the transfer stops with a red
    // line naming the phase, the controls come back, and once the tag lies
    // on the reader again the same window programs the detector.
    struct Case {
        Phase phase;
        QString named;
        QString left;
        bool stopped; // else the exit went out and only the version check fails
    };
    const Case cases[] = {
        {Phase::ZeroWords, "clearing the tag mailbox", "firmware was not changed", true},
        {Phase::Switching, "switching to the bootloader", "firmware was not changed", true},
        {Phase::Erase, "erasing the flash", "firmware was not changed", true}, // before the erase word
        {Phase::Pages, "writing page №0", "incomplete firmware", true},
        {Phase::EndBlock, "writing the end block", "incomplete firmware", true},
        {Phase::Exit, "did not report its firmware version", "Refresh Device Information", false},
    };
    for (const auto& c : cases) {
        FirmwareBench b;
        const QString path = b.writeImage(testImage(1000));
        b.program(path);
        ASSERT_TRUE(b.runUntilPhase(c.phase)) << c.named.toStdString();
        const double liftedAt = b.t.clock.elapsedMs();
        b.reader->setTag(nullptr);
        ASSERT_TRUE(b.runTransfer(FirmwareProgrammer::kSwitchDeadlineMs + 5000)) << c.named.toStdString();
        EXPECT_LE(b.t.clock.elapsedMs() - liftedAt, FirmwareProgrammer::kSwitchDeadlineMs) << c.named.toStdString();
        const QStringList red = redLinesOf(*b.window);
        EXPECT_EQ(red.contains("Firmware of the device is stopped!"), c.stopped) << c.named.toStdString();
        ASSERT_FALSE(red.isEmpty());
        EXPECT_TRUE(red.last().contains(c.named) && red.last().contains(c.left)) << red.last().toStdString();
        EXPECT_FALSE(b.logTexts().contains("Complete!")) << c.named.toStdString();
        EXPECT_FALSE(b.window->operationRunning()) << c.named.toStdString();
        EXPECT_TRUE(b.programmer().programButton->isEnabled()) << c.named.toStdString();

        b.reader->setTag(&b.tag, &b.detector);
        b.program(path);
        ASSERT_TRUE(b.runTransfer()) << c.named.toStdString();
        EXPECT_TRUE(b.logTexts().contains("Complete!")) << c.named.toStdString();
        EXPECT_EQ(b.flash().flash().left(1000), testImage(1000)) << c.named.toStdString();
        EXPECT_EQ(b.detector.state.sw_min, 86) << c.named.toStdString();
    }
}

TEST(FirmwareProgramming, LostFieldOnFramesAreSentAgain)
{
    // Every field-on of the switch loses its first frame once.
    FirmwareBench b;
    int lost = 0;
    b.reader->delivery = [&](const QByteArray& report) {
        sim::SimReader::Delivery d;
        if (report.startsWith(hexWord("010202010d")) && b.programmer().phase() == Phase::Switching && lost < 2) {
            ++lost;
            d.frameLost = true;
        }
        return d;
    };
    b.program(b.writeImage(testImage(700)));
    ASSERT_TRUE(b.runTransfer(FirmwareProgrammer::kSwitchDeadlineMs));
    EXPECT_EQ(lost, 2);
    EXPECT_TRUE(b.logTexts().contains("Complete!"));
}

TEST(FirmwareProgramming, TheVersionReadBackDecidesTheLastLine)
{
    struct Case {
        const char* what;
        std::function<void(FirmwareBench&)> fault;
        QString red;
    };
    const Case cases[] = {
        {"the detector starts its old firmware",
         [](FirmwareBench& b) { b.detector.bootloader().onNewFirmware = [](const Version&) {}; },
         "The detector reports firmware 1.85, the file carries 1.86"},
        {"the detector is silent after the exit",
         [](FirmwareBench& b) {
             b.detector.bootloader().onApplicationStart = [&b] { b.reader->faults.readErrors = 1000000; };
         },
         "did not report its firmware version"},
    };
    for (const auto& c : cases) {
        FirmwareBench b;
        c.fault(b);
        b.program(b.writeImage(testImage(1000)));
        ASSERT_TRUE(b.runTransfer()) << c.what;
        EXPECT_FALSE(b.logTexts().contains("Complete!")) << c.what;
        const QStringList red = redLinesOf(*b.window);
        ASSERT_FALSE(red.isEmpty()) << c.what;
        EXPECT_TRUE(red.last().contains(c.red)) << c.what << ": " << red.last().toStdString();
        EXPECT_FALSE(b.window->operationRunning()) << c.what;
        EXPECT_EQ(b.programmer().progressBar->value(), 0) << c.what;
    }
}

TEST(FirmwareProgramming, AsksFirstAndTheProgressFollowsThePages)
{
    FirmwareBench b;
    const QString path = b.writeImage(testImage(2000), QStringLiteral("new-1.86.bin"));

    // No: nothing goes out.
    b.takeFrames();
    b.t.prompts.fileNames << path;
    b.t.prompts.answers << false;
    b.programmer().programButton->click();
    b.t.clock.advance(5000);
    ASSERT_EQ(b.t.prompts.questions().size(), 1);
    const QString question = b.t.prompts.questions().constFirst();
    EXPECT_TRUE(question.contains("new-1.86.bin")) << question.toStdString();
    EXPECT_TRUE(question.contains("1.85")) << "the detector's version now";
    EXPECT_TRUE(question.contains("1.86")) << "the image's version";
    EXPECT_TRUE(b.takeFrames().isEmpty());
    EXPECT_FALSE(b.window->operationRunning());

    // Yes: the bar moves with the pages, never back, to its end.
    QList<int> values;
    QObject::connect(b.programmer().progressBar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    b.program(path);
    ASSERT_TRUE(b.runTransfer());
    EXPECT_EQ(b.programmer().progressBar->maximum(), lastPage(2000) + 1);
    QList<int> pages;
    for (int v : values)
        if (v > 0 && (pages.isEmpty() || v != pages.last()))
            pages << v;
    EXPECT_EQ(pages, (QList<int>{1, 2, 3, 4, 5, 6}));
}

TEST(FirmwareProgramming, NothingElseSendsWhileATransferRuns)
{
    FirmwareBench b;
    auto* page = qobject_cast<FirmwarePage*>(b.window->page(TMDIChild::PageFirmware));
    ASSERT_NE(page, nullptr);
    b.program(b.writeImage(testImage(1500)));
    ASSERT_TRUE(b.runUntilPhase(Phase::Pages));
    EXPECT_EQ(b.window->runningOperation(), OperationKind::FirmwareTransfer);
    EXPECT_FALSE(page->runFirmwareButton->isEnabled());
    EXPECT_FALSE(b.programmer().programButton->isEnabled());
    EXPECT_FALSE(b.window->mainPage().refreshButton->isEnabled());

    // Code paths that would start another operation are refused in the log.
    b.detector.clearRecords();
    const int redBefore = int(redLinesOf(*b.window).size());
    page->runFirmware();
    b.programmer().Button72Click();
    EXPECT_EQ(int(redLinesOf(*b.window).size()), redBefore + 2);
    ASSERT_TRUE(b.runTransfer());
    EXPECT_EQ(b.detector.block0Words().count(hexWord("55880000")), 1) << "only the transfer's own exit";
    EXPECT_TRUE(b.logTexts().contains("Complete!"));
    EXPECT_TRUE(page->runFirmwareButton->isEnabled());
    EXPECT_TRUE(b.programmer().programButton->isEnabled());
}

TEST(FirmwareProgramming, RunFirmwareOnAFlashLeftIncompleteAsksFirst)
{
    FirmwareBench b;
    auto* page = qobject_cast<FirmwarePage*>(b.window->page(TMDIChild::PageFirmware));
    b.program(b.writeImage(testImage(1500)));
    ASSERT_TRUE(b.runUntilPhase(Phase::Pages));
    b.reader->setTag(nullptr);
    ASSERT_TRUE(b.runTransfer());
    b.reader->setTag(&b.tag, &b.detector);
    ASSERT_TRUE(b.programmer().flashIncomplete());

    struct Case {
        bool yes;
        bool started;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        b.detector.clearRecords();
        b.t.prompts.asked.clear();
        b.t.prompts.answers << c.yes;
        page->runFirmwareButton->click();
        ASSERT_TRUE(b.runTransfer());
        EXPECT_EQ(b.t.prompts.questions().size(), 1);
        EXPECT_EQ(b.detector.block0Words().contains(hexWord("55880000")), c.started);
        EXPECT_EQ(b.detector.bootloaderMode(), !c.started);
    }

    // The programming question says what the detector holds now.
    b.t.prompts.asked.clear();
    b.t.prompts.fileNames << b.writeImage(testImage(1500));
    b.t.prompts.answers << false;
    b.programmer().programButton->click();
    ASSERT_EQ(b.t.prompts.questions().size(), 1);
    EXPECT_TRUE(b.t.prompts.questions().constFirst().contains("incomplete"));
}

} // namespace
} // namespace zt::test
