/*
 * Checks how the log page decodes, shows and exports records, mostly on answers built by hand.
 * blockAnswer encodes records into a page padded with 0xFF and wraps it as a memory-read answer.
 * Tests feed that answer straight to LogDecoder::AnswerOnCommandGetLog and then inspect the
 * decoder's counters, the table, the chart, the format grid, the log lines and the CSV files. The
 * last test instead reads older firmware layouts through the simulator.
 */
#include "LogBench.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// A block answer in tag memory: A3 B3, `records` of `version` from the
// block's start (erased flash after them), the CRC.
QByteArray blockAnswer(int version, const QList<logrec::LogRecord>& records)
{
    QByteArray data(logblk::PageLog, char(0xFF));
    const int size = logrec::recordSize(version);
    // Records that would run past the end of the page are dropped without notice, and the rest of
    // the page stays 0xFF.
    for (int i = 0; i < records.size() && (i + 1) * size <= logblk::PageLog; ++i)
        logrec::encodeRecord(version, records[i], reinterpret_cast<std::uint8_t*>(data.data()) + i * size);
    return logblk::memoryReadAnswer(data);
}

logrec::LogRecord record(std::uint32_t time, std::uint32_t o2)
{
    logrec::LogRecord r;
    r.time = time;
    // Every record carries the same raw values apart from the O2 field.
    r.raw = {21, 101325, o2, 5, 0, 12, 1450, 820, 790};
    return r;
}

QList<logrec::LogRecord> records(int n)
{
    QList<logrec::LogRecord> out;
    for (int i = 0; i < n; ++i)
        out << record(1700000000 + 60 * std::uint32_t(i), 209 - std::uint32_t(i));
    return out;
}

TEST(LogDecode, LastRingBlockShowsOneRecordFewerThanItCounts)
{
    struct Case {
        int swMin, shown, counted;
    } cases[] = {{85, 11, 12}, {79, 23, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swMin);
        LogBench b({.swMin = c.swMin});
        LogDecoder& d = b.page().decoder();
        b.page().SelectLogFormatFromDB();
        const QByteArray answer = blockAnswer(d.version(), records(30));
        const int before = int(b.log().size());
        EXPECT_EQ(d.AnswerOnCommandGetLog(reinterpret_cast<const std::uint8_t*>(answer.constData()), 545),
                  LogDecoder::Outcome::Shown);
        EXPECT_EQ(d.CountOneDates, c.shown);
        EXPECT_EQ(d.NumRecordsLog, c.counted);
        EXPECT_EQ(b.page().table().shownRows(), c.shown);
        // The answer adds exactly one log line.
        EXPECT_EQ(linesSince(b, before), QStringList{QStringLiteral("Read 0 records out of%1").arg(d.logRecordsCount)});
    }
}

TEST(LogDecode, ErasedLookingBlockIsReportedAndCountedOnce)
{
    LogBench b;
    LogDecoder& d = b.page().decoder();
    b.page().SelectLogFormatFromDB();
    const QByteArray answer = blockAnswer(3, {}); // all erased
    d.AnswerOnCommandGetLog(reinterpret_cast<const std::uint8_t*>(answer.constData()), 100);
    EXPECT_TRUE(b.logTexts().contains("Read 0 records out of 7872. Incorrect Data!!!"));
    // A block with no records still adds 15 to NumRecordsLog, and only once.
    EXPECT_EQ(d.NumRecordsLog, 15);
}

TEST(LogPageView, TableChartAndFormatGridFollowTheLayout)
{
    LogBench b;
    b.page().SelectLogFormatFromDB();
    LogDecoder& d = b.page().decoder();
    const QByteArray answer = blockAnswer(3, records(15));
    d.AnswerOnCommandGetLog(reinterpret_cast<const std::uint8_t*>(answer.constData()), 100);
    const LogTableModel& t = b.page().table();
    EXPECT_EQ(t.columnCount(), 11);
    EXPECT_EQ(t.headerText(1), "DateTime");
    EXPECT_EQ(t.headerText(3), "Pressure, Pa");
    EXPECT_EQ(t.cellText(0, 0), "1");
    // Record 0's time 1700000000 appears in the table's local date format.
    EXPECT_EQ(t.cellText(0, 1), "14.11.2023 22:13:20");
    EXPECT_EQ(t.cellText(0, 4), "20,9");
    EXPECT_EQ(t.cellText(14, 0), "15");
    EXPECT_EQ(b.page().formatGrid->columnCount(), 11);
    EXPECT_EQ(b.page().formatGrid->item(1, 4)->text(), "FIXED;1");
    EXPECT_EQ(b.page().chart().seriesTitle(5), "CH4");
    EXPECT_EQ(b.page().chart().key(0, 1), 1700000060.0);
    EXPECT_EQ(b.page().chart().value(2, 1), 20.8);

    // "Save New Format" renames the series from the grid's first row.
    b.page().formatGrid->item(0, 7)->setText("Methane");
    // Button36 takes the series names from the grid's first row.
    b.page().Button36->click();
    EXPECT_EQ(b.page().chart().seriesTitle(5), "Methane");

    b.page().Button17->click();
    EXPECT_EQ(b.page().chart().pointCount(0), 0);
    EXPECT_EQ(b.logTexts().last(), "Clear Chart");
    // After Button75 the table keeps its 15 rows, but its first cell is empty.
    b.page().Button75->click();
    EXPECT_EQ(t.shownRows(), 15);
    EXPECT_EQ(t.cellText(0, 0), "");

    // Outside manufacturing mode the methane series is CxHy, captions by language.
    LogBench user({.window = {.manufacturing = false, .language = LanguageSetting::Russian}});
    user.page().SelectLogFormatFromDB();
    EXPECT_EQ(user.page().chart().seriesTitle(5), "CxHy");
    EXPECT_EQ(user.page().Button50->text(), "Начать считывание данных");
    EXPECT_EQ(user.page().innerTabs->tabText(1), "Графики");
    EXPECT_EQ(user.window->pageControl()->tabText(TMDIChild::PageLog), "Лог");
}

TEST(LogExport, ThreeRecordsGiveAHeaderAndThreeLines)
{
    LogBench b;
    b.page().SelectLogFormatFromDB();
    LogDecoder& d = b.page().decoder();
    const QByteArray answer = blockAnswer(3, records(3));
    d.AnswerOnCommandGetLog(reinterpret_cast<const std::uint8_t*>(answer.constData()), 100);
    // Only the records of the read count, not the erased rest of the block.
    d.i_for_log = 4;
    const QString base = b.t.dir.filePath("log");
    // The three names answer the next three Button25 clicks in order. The fourth click finds no
    // name left, which stands for a cancelled dialog.
    b.t.prompts.fileNames = {base, base + ".csv", b.t.dir.filePath("missing/dir/log.csv")};

    b.page().Button25->click();
    // The dialog opens in the user's folder (made for it), never the program's.
    EXPECT_EQ(b.t.prompts.lastSuggestedPath, b.t.ctx.userDocumentsDir);
    EXPECT_NE(b.t.prompts.lastSuggestedPath, b.t.ctx.appDir);
    EXPECT_TRUE(QFileInfo(b.t.ctx.userDocumentsDir).isDir());
    QFile f(base + ".csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each row ends in "\r", so the file uses CRLF line breaks.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5); // header, 3 lines, the end after the last break
    EXPECT_EQ(lines[0], QByteArray("DateTime;Temp_\xB0" "C;Pressure, Pa;O2_vol%;CO;H2S;CxHy;O2_ADC;CO_ADC;H2S_ADC\r"));
    EXPECT_EQ(lines[1], "14.11.2023 22:13:20;21;101325;20,9;0,5;0;0,12;1450;820;790;\r");
    EXPECT_EQ(lines[3].left(20), "14.11.2023 22:15:20;");
    EXPECT_EQ(b.logTexts().last(), "Save Log To csv.");

    // A name ending in ".csv" keeps it; a file that cannot be written is
    // reported and nothing claims it was saved.
    b.page().Button25->click();
    // A name that already ends in ".csv" gets no second extension.
    EXPECT_FALSE(QFile::exists(base + ".csv.csv"));
    const int before = int(b.log().size());
    // The missing folder makes the write fail; exactly one log line reports it.
    b.page().Button25->click();
    const QStringList after = linesSince(b, before);
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(after[0].startsWith("The log could not be saved to"));
    // A cancelled dialog still writes the line.
    b.page().Button25->click();
    EXPECT_EQ(b.logTexts().last(), "Save Log To csv.");

    // After "Clear Chart" the table's records are written: never fewer
    // rows than the table holds.
    b.page().Button17->click();
    b.t.prompts.fileNames = {base};
    b.page().Button25->click();
    QFile g(base + ".csv");
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray again = g.readAll();
    // Four line breaks are the header plus the three rows the table still holds after the chart is
    // cleared.
    EXPECT_EQ(again.count('\n'), 4);
    EXPECT_TRUE(again.contains("14.11.2023 22:13:20;21;101325;20,9;0,5;0;0,12;1450;820;790;\r\n"));
}

TEST(LogRead, OlderFirmwareLayoutsComeThroughTheSimulator)
{
    for (int swMin : {45, 79}) {
        SCOPED_TRACE(swMin);
        LogBench b({.swMin = swMin, .writeAddress = 12000});
        b.receive(true);
        ASSERT_TRUE(b.runUntil([&] { return b.page().table().shownRows() == 60; }));
        b.page().Button32->click();
        // The swMin 45 layout has 7 table columns and 79 has 10, and the chart always has two
        // series fewer than the table has columns.
        const int columns = swMin == 45 ? 7 : 10;
        EXPECT_EQ(b.page().table().columnCount(), columns);
        EXPECT_EQ(b.page().chart().seriesCount(), columns - 2);
        // Plausible clean-air values in every row.
        for (int row = 0; row < 60; ++row) {
            const double o2 = b.page().chart().value(1, row);
            EXPECT_GT(o2, 19.0);
            EXPECT_LT(o2, 22.0);
        }
        // The log reports the older layout's total of 15744 records.
        EXPECT_TRUE(b.logTexts().contains("Read 0 records out of15744"));
    }
}

} // namespace
} // namespace zt::test
