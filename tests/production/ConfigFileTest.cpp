#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "device/LongOperation.h"
#include "production/ConfigCompareView.h"
#include "production/ConfigFile.h"
#include "production/ConfigFileActions.h"
#include "production/ProductionPage.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <tuple>

namespace zt::test {
namespace {

using configfile::Configuration;
using configfile::Grid;
using configfile::Value;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// --- The format --------------------------------------------------------------

Configuration sample()
{
    Configuration c;
    c.source = {4321, "1.85", "1.02", "35002E000C51343733383931", "2026-12-13T08:15:00", "1.3.939"};
    QList<Value> o2;
    for (int r = 0; r < 19; ++r)
        o2 << Value{double(r) / 3};
    o2[7] = -7.8e-7;
    c.groups[Grid::CoefO2] = o2;
    c.groups[Grid::Radio] = {867700000.0, 6.0, 125.0, 9.0, QStringLiteral("4/5"), 637606874.0, 60.0};
    c.groups[Grid::Alarms] = {10.0, 19.5, 20.0, Value{}, 20.0, 23.5, 40.0, 20.0};
    QList<Value> settingsRows;
    for (int r = 0; r < settings::kCurrentRows; ++r)
        settingsRows << Value{double(r * 7 + 5)};
    c.groups[Grid::Settings] = settingsRows;
    return c;
}

TEST(ConfigFileFormat, WritesWhatItReadsBack)
{
    const Configuration c = sample();
    const QByteArray text = configfile::write(c);
    const auto back = configfile::read(text);
    ASSERT_TRUE(back.config) << qPrintable(back.errorEnglish);
    EXPECT_EQ(*back.config, c);
    EXPECT_EQ(configfile::write(*back.config), text);
    // Human-readable and diff-able: one row a line, numbers as numbers in
    // the sheet's order, whatever the decimal separator.
    const QString s = QString::fromUtf8(text);
    EXPECT_TRUE(s.contains(QStringLiteral("\n      \"CoefD2\": -7.8e-07,\n")));
    EXPECT_TRUE(s.contains(QStringLiteral("\n      \"Freq\": 867700000,\n")));
    EXPECT_TRUE(s.contains(QStringLiteral("\n      \"CR\": \"4/5\",\n")));
    EXPECT_TRUE(s.contains(QStringLiteral("\n      \"H2S(L1)\": null,\n")));
    EXPECT_LT(s.indexOf(QStringLiteral("\"settings\"")), s.indexOf(QStringLiteral("\"coefO2\"")));
    EXPECT_LT(s.indexOf(QStringLiteral("\"InitOfs\"")), s.indexOf(QStringLiteral("\"InitAmp\"")));
}

TEST(ConfigFileFormat, RefusesWhatIsNotAConfiguration)
{
    const QString good = QString::fromUtf8(configfile::write(sample()));
    struct Case {
        QString text;
        const char* error;
    } cases[] = {
        {QStringLiteral("{\"format\": "), "it is not JSON"},
        {QStringLiteral("[1, 2]"), "it is not a detector configuration file"},
        {QString(good).replace(QStringLiteral("\"formatVersion\": 1"), QStringLiteral("\"formatVersion\": 2")),
         "its format version 2 is not 1"},
        {QString(good).replace(QStringLiteral("\"serialNumber\": 4321"), QStringLiteral("\"serialNumber\": \"x\"")),
         "its source has no serial number"},
        {QString(good).replace(QStringLiteral("\"1.85\""), QStringLiteral("\"new\"")), "its firmware version \"new\""},
        {QString(good).replace(QStringLiteral("\"current\""), QStringLiteral("\"odd\"")), "its settings layout \"odd\""},
        {QString(good).replace(QStringLiteral("\"radio\""), QStringLiteral("\"radio2\"")),
         "it has an unknown group \"radio2\""},
        {QString(good).replace(QStringLiteral("\"Freq\""), QStringLiteral("\"Frequency\"")),
         "its group \"Radio\" has an unknown row \"Frequency\""},
        {QString(good).replace(QStringLiteral("\"Period\": 60\n"), QStringLiteral("\"PWR\": 6\n")),
         "its group \"Radio\" lacks the row \"Period\""},
        {QString(good).replace(QStringLiteral("\"CO(L2)\": 40"), QStringLiteral("\"CO(L2)\": [40]")),
         "in its group \"Alarms\" the row \"CO(L2)\" holds [40], neither a number nor a text"},
        // Whole numbers that fit the detector's field, nothing cut off.
        {QString(good).replace(QStringLiteral("\"LED_Alarm_PWM\": 5,"), QStringLiteral("\"LED_Alarm_PWM\": 70000,")),
         "in its group \"Settings\" the row \"LED_Alarm_PWM\" holds 70000, not a whole number from 0 to 65535"},
        {QString(good).replace(QStringLiteral("\"Vibro_PWM\": 12,"), QStringLiteral("\"Vibro_PWM\": 12.5,")),
         "in its group \"Settings\" the row \"Vibro_PWM\" holds 12.5, not a whole number from 0 to 65535"},
        // A legacy file names the legacy rows only.
        {QString(good).replace(QStringLiteral("\"current\""), QStringLiteral("\"legacy\"")),
         "its group \"Settings\" has an unknown row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const auto r = configfile::read(c.text.toUtf8());
        EXPECT_FALSE(r.config);
        EXPECT_TRUE(r.errorEnglish.startsWith(QString::fromUtf8(c.error))) << qPrintable(r.errorEnglish);
        EXPECT_FALSE(r.errorRussian.isEmpty());
    }
}

TEST(ConfigFileFormat, CoefficientsCompareAsTheFloatsTheDetectorKeeps)
{
    struct Case {
        Grid grid;
        Value a;
        Value b;
        bool same;
    } cases[] = {
        {Grid::CoefO2, 1.01470005512238, 1.0147, true},      // one float, two texts
        {Grid::CoefO2, 1.01470005512238, 1.014701, false},   // another float
        {Grid::Accelerator, -7.8e-7, -7.79999993418442e-7, true},
        {Grid::CoefCO, 0.0, 1e-30, false},
        {Grid::Alarms, 19.5, 19.5, true},
        {Grid::Alarms, 19.5, 19.6, false},
        {Grid::GasRange, 1.0147, 1.01470005512238, false},   // not a coefficient: by value
        {Grid::Radio, QStringLiteral("4/5"), QStringLiteral("4/5"), true},
        {Grid::Radio, QStringLiteral("4/5"), 4.0, false},
        {Grid::Settings, Value{}, 0.0, false},
        {Grid::Settings, Value{}, Value{}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(configfile::sameValue(c.grid, c.a, c.b), c.same)
            << configfile::groupLabel(c.grid).toStdString() << " "
            << configfile::textFromValue(c.a, '.').toStdString() << " / "
            << configfile::textFromValue(c.b, '.').toStdString();
    }
}

TEST(ConfigFileFormat, ThresholdsAndRangesCompareAtTheDetectorsPrecision)
{
    struct Case {
        Grid grid;
        int row;
        double expected; // the file's
        double actual;   // the detector's
        bool same;
    } cases[] = {
        {Grid::Alarms, 1, 19.55, 19.6, true},   // O2(L1) in tenths: 195.5 is kept as 196
        {Grid::Alarms, 1, 19.55, 19.5, false},
        {Grid::Alarms, 0, 0.055, 0.06, true},   // CH4(L1) in hundredths
        {Grid::Alarms, 0, 0.055, 0.05, false},
        {Grid::GasRange, 0, 0.055, 0.06, true}, // CH4(zero) in hundredths
        {Grid::GasRange, 2, 0.055, 0.1, true},  // CO(zero) in tenths
        {Grid::VoltRange, 0, 120.4, 120, true},
        {Grid::VoltRange, 0, 120.6, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(configfile::groupLabel(c.grid).toStdString() + " " + std::to_string(c.row));
        EXPECT_EQ(configfile::sameValue(c.grid, c.expected, c.actual, c.row), c.same);
        Configuration e;
        e.groups[c.grid] = QList<Value>(8, Value{});
        e.groups[c.grid][c.row] = c.expected;
        Configuration a = e;
        a.groups[c.grid][c.row] = c.actual;
        EXPECT_EQ(configfile::compare(e, a).size(), c.same ? 0 : 1);
        // A row finer than the detector keeps is listed as rounded, with its kept value.
        const auto rounded = configfile::roundedRows(e);
        const double kept = configfile::storedValue(c.grid, c.row, c.expected);
        EXPECT_EQ(rounded.size(), kept == c.expected ? 0 : 1);
        for (const auto& r : rounded)
            EXPECT_EQ(r.stored, kept);
    }
    // Nulls in the file hold nothing to compare.
    Configuration nulls;
    nulls.groups[Grid::Alarms] = QList<Value>(8, Value{});
    Configuration device;
    device.groups[Grid::Alarms] = QList<Value>(8, Value{1.0});
    EXPECT_TRUE(configfile::compare(nulls, device).isEmpty());
}

TEST(ConfigFileChecks, ValuesPassThePagesRulesAndAreQuotedAsWritten)
{
    // The sample's own values pass; each case changes one or two rows.
    const QString good = QString::fromUtf8(configfile::write(sample()));
    ASSERT_TRUE(configfile::valueRefusal(*configfile::read(good.toUtf8()).config).isEmpty());
    auto edited = [&](std::initializer_list<std::pair<const char*, const char*>> rows) {
        QString t = good;
        for (const auto& [from, to] : rows) {
            EXPECT_TRUE(t.contains(QString::fromUtf8(from))) << from;
            t.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        }
        return t;
    };
    struct Case {
        QString text;
        const char* refusal; // empty: accepted
    } cases[] = {
        {edited({{"\"O2(L1)\": 19.5", "\"O2(L1)\": 25"}}), ""}, // a null row leaves the order unchecked
        {edited({{"\"H2S(L1)\": null", "\"H2S(L1)\": 10"}, {"\"O2(L1)\": 19.5", "\"O2(L1)\": 25"}}),
         "The group \"Alarms\" breaks a rule of its page: O2/E-Chem: Alarm1 must be < 20.9 %!"},
        {edited({{"\"H2S(L1)\": null", "\"H2S(L1)\": 30"}}),
         "The group \"Alarms\" breaks a rule of its page: H2S: Alarm1 must be < or = Alarm2!"},
        {edited({{"\"CO(L2)\": 40", "\"CO(L2)\": 1E+15"}}),
         "In the group \"Alarms\" the row \"CO(L2)\" holds 1E+15: CO: Alarm2 must be from 0 to 6553.5."},
        {edited({{"\"CH4(L1)\": 10", "\"CH4(L1)\": -0.01"}}),
         "In the group \"Alarms\" the row \"CH4(L1)\" holds -0.01: CxHy: Alarm1 must be from 0 to 655.35."},
        {edited({{"\"CO(L1)\": 20", "\"CO(L1)\": \"20\""}}),
         "In the group \"Alarms\" the row \"CO(L1)\" holds \"20\": not a number."},
        {edited({{"\"InitOfs\": 0,", "\"InitOfs\": 1e39,"}}),
         "In the group \"Coef O2\" the row \"InitOfs\" holds 1e39: beyond the range of the detector's 32-bit "
         "float."},
        {edited({{"\"PWR\": 6", "\"PWR\": 16"}}),
         "In the group \"Radio\" the row \"PWR\" holds 16: a whole number from 0 to 15."},
        {edited({{"\"CR\": \"4/5\"", "\"CR\": \"4/9\""}}),
         "In the group \"Radio\" the row \"CR\" holds \"4/9\": one of 4/5, 4/6, 4/7, 4/8."},
        {edited({{"\"Bandwidth\": 125", "\"Bandwidth\": 300"}}),
         "In the group \"Radio\" the row \"Bandwidth\" holds 300: one of 125, 250, 500."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        const auto r = configfile::read(c.text.toUtf8());
        ASSERT_TRUE(r.config) << r.errorEnglish.toStdString();
        const configfile::Refusal refusal = configfile::valueRefusal(*r.config);
        EXPECT_EQ(refusal.english, QString::fromUtf8(c.refusal));
        EXPECT_EQ(refusal.russian.isEmpty(), refusal.english.isEmpty());
    }
    // The sensor status: the values its group can send, byte by byte.
    Configuration status = sample();
    for (const auto& [row, value, accepted] : {std::tuple{0, 1.0, true}, {0, 2.0, false}, {1, 2.0, true},
                                               {1, 3.0, false}, {2, 1.0, true}, {3, 9.0, false}}) {
        status.groups[Grid::SensorStatus] = {0.0, 0.0, 0.0, 0.0};
        status.groups[Grid::SensorStatus][row] = value;
        EXPECT_EQ(configfile::valueRefusal(status).isEmpty(), accepted) << row << " " << value;
    }
}

TEST(ConfigFileFormat, AFileLargerThanAnyConfigurationIsNotParsed)
{
    QByteArray big = configfile::write(sample());
    EXPECT_TRUE(configfile::read(big).config);
    big.append(QByteArray(configfile::kMaxFileBytes - big.size() + 1, ' '));
    const auto r = configfile::read(big);
    EXPECT_FALSE(r.config);
    EXPECT_EQ(r.errorEnglish, QStringLiteral("it is larger than any configuration (%1 bytes; at most 1048576)")
                                  .arg(configfile::kMaxFileBytes + 1));
}

// --- On the sheet -------------------------------------------------------------

ProductionPage& sheetOf(DeviceBench& b) { return productionPageOf(*b.window); }

// Shows the sheet with the box in front of "Settings" ticked and reads the detector.
ConfigFileActions& readDetector(DeviceBench& b)
{
    b.window->setActivePage(TMDIChild::PageProduction);
    EXPECT_TRUE(b.settle());
    ProductionPage& page = sheetOf(b);
    if (!page.settingsBox->isChecked())
        page.settingsBox->click();
    requestsOf(b, [&] { page.getAllButton->click(); });
    return configFileActionsOf(*b.window);
}

QList<QStringList> sheetValues(ProductionPage& page)
{
    QList<QStringList> out;
    for (int g = 0; g < ProductionPage::kGridCount; ++g) {
        QStringList values;
        for (int r = 0; r < page.grid(g)->rowCount(); ++r)
            values << page.grid(g)->item(r, 0)->text() + QLatin1Char('=') + page.grid(g)->item(r, 1)->text();
        out << values;
    }
    return out;
}

TEST(ConfigFileOnTheSheet, SaveAndLoadGiveBackTheSheetExactly)
{
    DeviceBench b;
    ConfigFileActions& files = readDetector(b);
    ProductionPage& page = sheetOf(b);
    const QList<QStringList> read = sheetValues(page);
    // A name typed without a suffix gets the one the load dialog lists.
    const QString path = b.t.dir.filePath(QStringLiteral("reference.json"));
    b.t.prompts.fileNames = {b.t.dir.filePath(QStringLiteral("reference"))};
    files.saveButton->click();
    // Suggested in the user's folder (made for it), never the program's.
    EXPECT_EQ(QFileInfo(b.t.prompts.lastSuggestedPath).absolutePath(), b.t.ctx.userDocumentsDir);
    EXPECT_TRUE(QFileInfo(b.t.ctx.userDocumentsDir).isDir());
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(b.logTexts().contains(QStringLiteral("Configuration saved to %1.").arg(path)));
    const auto saved = configfile::read(readAll(path));
    ASSERT_TRUE(saved.config);
    EXPECT_EQ(saved.config->source.serialNumber, 1234u);
    EXPECT_EQ(saved.config->source.firmware, "1.85");
    EXPECT_EQ(saved.config->source.hardware, "1.02");
    EXPECT_EQ(saved.config->source.cpuId, "35002E000C51343733383931");
    EXPECT_EQ(saved.config->groups.size(), 10u);
    EXPECT_EQ(std::get<double>(saved.config->groups.at(Grid::CoefO2)[1]), 1.01470005512238);

    // Another sheet loads it into the same grids, texts and all.
    DeviceBench other;
    readDetector(other);
    ConfigFileActions& otherFiles = configFileActionsOf(*other.window);
    ProductionPage& otherPage = sheetOf(other);
    otherPage.settingsBox->click(); // cleared: loading ticks it again
    other.t.prompts.fileNames = {path};
    otherFiles.loadButton->click();
    EXPECT_TRUE(other.t.prompts.asked.size() == 1 && other.t.prompts.messages().isEmpty());
    const QList<QStringList> loaded = sheetValues(otherPage);
    for (int g = 0; g < ProductionPage::kDeviceInfoGrid; ++g)
        EXPECT_EQ(loaded[g], read[g]) << g;
    EXPECT_TRUE(otherPage.settingsBox->isChecked());
    // Saved again, the file is the same file.
    const QString again = other.t.dir.filePath(QStringLiteral("again.json"));
    ASSERT_TRUE(otherFiles.saveTo(again));
    EXPECT_EQ(readAll(again), readAll(path));
}

TEST(ConfigFileOnTheSheet, WritesFromALoadedFileAreTheBytesOfAWriteFromTheDetector)
{
    // The reference detector copied into a second one straight from the sheet...
    DeviceBench direct;
    readDetector(direct);
    const QString path = direct.t.dir.filePath(QStringLiteral("reference.json"));
    ASSERT_TRUE(configFileActionsOf(*direct.window).saveTo(path));
    const auto sent = requestsOf(direct, [&] { sheetOf(direct).sendAllButton->click(); });

    // ...and from its file into a detector configured otherwise.
    DeviceBench fromFile;
    fromFile.detector.state.thresholds = {500, 180, 300, 150, 1500, 240, 600, 250};
    fromFile.detector.state.coefficients.co[4] = 12.25f;
    fromFile.window->setActivePage(TMDIChild::PageProduction);
    ASSERT_TRUE(fromFile.settle());
    ASSERT_TRUE(configFileActionsOf(*fromFile.window).loadFrom(path));
    auto written = requestsOf(fromFile, [&] { sheetOf(fromFile).sendAllButton->click(); });
    // An import reads the detector first: what it had before is known.
    const QList<int> readFirst{102, 5, 44, 50, 16, 52, 69, 46};
    ASSERT_EQ(commandsOf(written.mid(0, readFirst.size())), readFirst);
    written = written.mid(readFirst.size());
    ASSERT_EQ(commandsOf(written), commandsOf(sent));
    for (int i = 0; i < sent.size(); ++i)
        EXPECT_EQ(written[i].payload.toHex(), sent[i].payload.toHex()) << sent[i].command;
    EXPECT_EQ(fromFile.detector.state.thresholds, direct.detector.state.thresholds);
    EXPECT_EQ(fromFile.logTexts().last(), "Configuration verified.");
    EXPECT_EQ(fromFile.window->operationLog().colours().last(), LogColour::Green);
}

TEST(ConfigFileOnTheSheet, AFileThatDoesNotFitTheDetectorIsRefusedAndChangesNothing)
{
    struct Case {
        const char* what;
        bool legacy;
        std::uint8_t swMaj;
        std::uint8_t swMin;
        const char* message;
    } cases[] = {
        {"the other settings layout", true, 1, 26,
         "The file %1 was not loaded. The file was saved from a detector with the legacy settings layout (firmware "
         "1.26); the connected detector (firmware 1.85) uses the current layout."},
        {"another firmware family", false, 2, 85,
         "The file %1 was not loaded. The file was saved from a detector with firmware 2.85; the connected detector "
         "runs firmware 1.85 of another family."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench source({.open = false});
        source.detector.state.legacyLayout = c.legacy;
        source.detector.state.sw_maj = c.swMaj;
        source.detector.state.sw_min = c.swMin;
        source.open();
        readDetector(source);
        const QString path = source.t.dir.filePath(QStringLiteral("other.json"));
        ASSERT_TRUE(configFileActionsOf(*source.window).saveTo(path));

        DeviceBench b;
        readDetector(b);
        ProductionPage& page = sheetOf(b);
        const QList<QStringList> before = sheetValues(page);
        const int from = int(b.log().size());
        EXPECT_FALSE(configFileActionsOf(*b.window).loadFrom(path));
        const QString message = QString::fromUtf8(c.message).arg(path);
        EXPECT_EQ(b.t.prompts.messages(), QStringList{message});
        EXPECT_EQ(linesSince(b, from), QStringList{message});
        EXPECT_EQ(sheetValues(page), before);
        // The sheet still holds, and saves, the detector it read.
        ASSERT_TRUE(configFileActionsOf(*b.window).saveTo(b.t.dir.filePath(QStringLiteral("kept.json"))));
        EXPECT_EQ(configfile::read(readAll(b.t.dir.filePath(QStringLiteral("kept.json")))).config->source.firmware,
                  "1.85");
    }
}

TEST(ConfigFileOnTheSheet, UnreadableFilesAndAnEmptySheetAreRefusedWithAReason)
{
    DeviceBench b;
    b.window->setActivePage(TMDIChild::PageProduction);
    ASSERT_TRUE(b.settle());
    ConfigFileActions& files = configFileActionsOf(*b.window);
    const QString path = b.t.dir.filePath(QStringLiteral("x.json"));
    EXPECT_FALSE(files.saveTo(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(requestsOf(b, [&] { files.compareButton->click(); }).isEmpty());
    EXPECT_FALSE(files.loadFrom(path));
    writeAll(path, "{}");
    EXPECT_FALSE(files.loadFrom(path));
    EXPECT_EQ(b.t.prompts.messages(),
              (QStringList{"Nothing to save: read a detector with \"Get All Settings From Device\" or load a file first.",
                           "Nothing to compare: read a detector or load a file first.",
                           QStringLiteral("The file %1 was not loaded: No such file or directory.").arg(path),
                           QStringLiteral("The file %1 was not loaded: it is not a detector configuration file.")
                               .arg(path)}));
}

TEST(ConfigFileCompare, ShowsExactlyTheRowsThatDifferAndWritesNothing)
{
    DeviceBench b;
    ConfigFileActions& files = readDetector(b);
    ProductionPage& page = sheetOf(b);
    const QList<QStringList> before = sheetValues(page);

    // A second detector on the reader, configured otherwise in three rows.
    sim::SimTag tag2;
    sim::SimDetectorFirmware second(b.t.clock);
    second.state.thresholds[2] = 300;               // CO(L1) 20 -> 30
    second.state.coefficients.h2s[4] = 0.5f;        // dT
    second.state.settings.LED_Alarm_PWM = 321;
    second.state.coefficients.o2[1] = 1.02f;
    b.reader->setTag(&tag2, &second);

    EXPECT_TRUE(requestsOf(b, [&] { files.compareButton->click(); }).isEmpty());
    EXPECT_EQ(commandsOf(second.requests()), (QList<int>{102, 5, 44, 50, 16, 52, 69, 46}));
    EXPECT_EQ(sheetValues(page), before);
    const ConfigCompareView& view = files.differencesView();
    EXPECT_FALSE(view.isHidden());
    EXPECT_EQ(view.countLabel()->text(), "Differences: 4");
    QStringList rows;
    for (int row = 0; row < view.table()->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << view.table()->item(row, c)->text();
        rows << cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, (QStringList{"Settings|LED_Alarm_PWM|500|321", "Coef O2|InitAmp|1,01470005512238|1,01999998092651",
                                 "Coef H2S|dT|0|0,5", "Alarms|CO(L1)|20|30"}));
    EXPECT_EQ(b.logTexts().mid(b.logTexts().indexOf(QStringLiteral("The device differs from the sheet; rows that differ: 4"))),
              (QStringList{"The device differs from the sheet; rows that differ: 4", "  Settings, LED_Alarm_PWM: file 500, device 321",
                           "  Coef O2, InitAmp: file 1,01470005512238, device 1,01999998092651",
                           "  Coef H2S, dT: file 0, device 0,5", "  Alarms, CO(L1): file 20, device 30"}));

    // The same detector again: nothing differs.
    b.reader->setTag(&b.tag, &b.detector);
    requestsOf(b, [&] { files.compareButton->click(); });
    EXPECT_EQ(view.countLabel()->text(), "No differences.");
    EXPECT_EQ(view.table()->rowCount(), 0);
    EXPECT_EQ(b.logTexts().last(), "The device has the configuration of the sheet: no differences.");
    // A write changes the detector: differences shown before are gone.
    requestsOf(b, [&] { page.sendAllButton->click(); });
    EXPECT_TRUE(view.isHidden());
}

TEST(ConfigFileVerify, AWriteTheDetectorDropsIsReportedByGroup)
{
    struct Case {
        int dropped;
        const char* group;
        QStringList tail;
    } cases[] = {
        {17, "Alarms",
         {"Configuration differs from what was sent; rows that differ: 1", "  Alarms, CH4(L1): sent 10, read 5"}},
        {49, "Volt Range",
         {"Configuration differs from what was sent; rows that differ: 6", "  Volt Range, O2(min): sent 120, read 1",
          "  Volt Range, O2(max): sent 3900, read 2", "  Volt Range, CO(min): sent 80, read 3",
          "  Volt Range, CO(max): sent 3800, read 4", "  Volt Range, H2S(min): sent 60, read 5",
          "  Volt Range, H2S(max): sent 3700, read 6"}},
        {-1, "none", {"Configuration verified."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        DeviceBench b;
        readDetector(b);
        // The sheet goes to a detector configured otherwise that drops one write.
        b.detector.state.thresholds[0] = 500;
        b.detector.state.voltRanges = {1, 2, 3, 4, 5, 6};
        b.detector.dropNextWriteOf = c.dropped;
        const int from = int(b.log().size());
        requestsOf(b, [&] { sheetOf(b).sendAllButton->click(); });
        const QStringList lines = linesSince(b, from);
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(lines.mid(lines.size() - c.tail.size()), c.tail);
        const auto colours = b.window->operationLog().colours();
        EXPECT_EQ(colours.last(), c.dropped < 0 ? LogColour::Green : LogColour::Red);
    }
}

TEST(ConfigFileVerify, AReadBackThatGivesUpIsNoVerification)
{
    DeviceBench b;
    ConfigFileActions& files = readDetector(b);
    int written = -2;
    int differences = -2;
    QObject::connect(&files, &ConfigFileActions::sendFinished, [&](bool w, int d) {
        written = int(w);
        differences = d;
    });
    // Silent once the last write is answered: the read-back finds no detector.
    b.detector.setHandler(68, [&](const QByteArray&) {
        b.detector.faults.ignoreRequests = true;
        return QByteArray(1, '\0');
    });
    requestsOf(b, [&] { sheetOf(b).sendAllButton->click(); });
    EXPECT_EQ(written, 1);
    EXPECT_EQ(differences, -1);
    EXPECT_EQ(b.logTexts().last(), "Configuration not verified: it could not be read back.");
    EXPECT_EQ(b.window->FlagCurrentValue, 0);
    EXPECT_EQ(b.window->FlagSendAllSettings, 0);
}

// --- Imports from the sheet -----------------------------------------------------

// A file saved from detector 9999, configured otherwise than detector 1234.
QString fileOfAnotherDetector(DeviceBench& source)
{
    auto& s = source.detector.state;
    s.serial = 9999;
    s.coefficients.o2[1] = 0.5f;
    s.coefficients.co[4] = 12.25f;
    s.coefficients.h2s[0] = -7.0f;
    s.thresholds = {500, 180, 300, 150, 1500, 240, 600, 250};
    source.open();
    readDetector(source);
    const QString path = source.t.dir.filePath(QStringLiteral("9999.json"));
    EXPECT_TRUE(configFileActionsOf(*source.window).saveTo(path));
    return path;
}

TEST(ConfigFileImport, CoefficientsOfAnotherDetectorGoInOnlyWhenTheUserSaysSo)
{
    DeviceBench source({.open = false});
    const QString path = fileOfAnotherDetector(source);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        DeviceBench b;
        b.window->setActivePage(TMDIChild::PageProduction);
        ASSERT_TRUE(b.settle());
        ConfigFileActions& files = configFileActionsOf(*b.window);
        std::optional<ConfigWriteOutcome> outcome;
        QObject::connect(&files, &ConfigFileActions::writeEnded, [&](const ConfigWriteOutcome& o) { outcome = o; });
        ASSERT_TRUE(files.loadFrom(path));
        const auto before = b.detector.state.coefficients;
        b.t.prompts.answers = {yes};
        const auto sent = requestsOf(b, [&] { sheetOf(b).sendAllButton->click(); });
        ASSERT_EQ(b.t.prompts.questions().size(), 1);
        EXPECT_TRUE(b.t.prompts.questions()[0].startsWith(
            QStringLiteral("The file was saved from detector 9999; this is detector 1234.")));
        const auto& c = b.detector.state.coefficients;
        const auto& wanted = yes ? source.detector.state.coefficients : before;
        EXPECT_EQ(c.o2, wanted.o2);
        EXPECT_EQ(c.co, wanted.co);
        EXPECT_EQ(c.h2s, wanted.h2s);
        // The other groups go in either way, and are verified.
        EXPECT_EQ(b.detector.state.thresholds, source.detector.state.thresholds);
        EXPECT_EQ(b.logTexts().last(), "Configuration verified.");
        EXPECT_EQ(b.logTexts().contains(
                      "Not written: Coef O2, Coef CO, Coef H2S. The file was saved from detector 9999; these belong "
                      "to its sensors, not to those of detector 1234."),
                  !yes);
        EXPECT_EQ(commandsOf(sent).contains(6), yes);
        // What a history of writes would keep.
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->source, ConfigWriteOutcome::Source::File);
        EXPECT_EQ(outcome->fileName, path);
        EXPECT_EQ(outcome->serialNumber, 1234u);
        EXPECT_TRUE(outcome->written && outcome->verified);
        EXPECT_EQ(outcome->sent.groups.count(Grid::CoefO2), yes ? 1u : 0u);
        EXPECT_EQ(std::get<double>(outcome->before.groups.at(Grid::Alarms)[0]), 10.0); // as read before
        EXPECT_EQ(std::get<double>(outcome->after.groups.at(Grid::Alarms)[0]), 5.0);   // as read after
    }
}

TEST(ConfigFileImport, EveryWriteIsOneLongOperationThatLocksThePages)
{
    DeviceBench source({.open = false});
    const QString path = fileOfAnotherDetector(source);
    struct Case {
        const char* what;
        bool fromFile;
        OperationKind kind;
    } cases[] = {{"the sheet as read", false, OperationKind::ProductionChain},
                 {"a file", true, OperationKind::ConfigImport}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        ConfigFileActions& files = readDetector(b);
        if (c.fromFile) {
            ASSERT_TRUE(files.loadFrom(path));
        }
        b.t.prompts.defaultAnswer = true;
        QList<bool> changes;
        QObject::connect(b.window, &TMDIChild::operationChanged, [&](bool running) { changes << running; });
        std::optional<OperationKind> kindWhileWriting;
        bool pagesLocked = false;
        QObject::connect(&sheetOf(b), &ProductionPage::sendEnded, [&](bool) {
            kindWhileWriting = b.window->runningOperation();
            pagesLocked = !alarmsPageOf(*b.window).getButton->isEnabled();
        });
        requestsOf(b, [&] { sheetOf(b).sendAllButton->click(); });
        EXPECT_EQ(kindWhileWriting, c.kind);
        EXPECT_TRUE(pagesLocked);
        // Begun once, ended once: after the read-back.
        EXPECT_EQ(changes, (QList<bool>{true, false}));
        EXPECT_FALSE(b.window->operationRunning());
        EXPECT_TRUE(alarmsPageOf(*b.window).getButton->isEnabled());
        EXPECT_EQ(b.logTexts().last(), "Configuration verified.");
    }
}

} // namespace
} // namespace zt::test
