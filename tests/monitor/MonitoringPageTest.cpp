#include "device/NumberText.h"
#include "monitor/MonitorBench.h"
#include "monitor/MonitoringExport.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QWheelEvent>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

const char* const kHeader = "Time;O2/E-Chem;mVolt_O2;O2/E-ChemVolt;Sens_Temp;CO;mVolt_CO;COVolt;Temp_Volt;H2S;"
                            "mVolt_H2S;H2SVolt;CH4VOL;CH4LEL;Press;ADC_Batt;Volt_Batt;CPU_Temp";

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct MonitoringPageTest : ::testing::Test {
    MonitoringPageTest()
    {
        b.showPage();
        b.takeRequests();
        // Whatever the sensor status said: the file names below list no gas
        // unless a test ticks one.
        for (QCheckBox* box : b.page().sensorBoxes)
            box->setChecked(false);
    }
    MonitoringPage& page() { return b.page(); }
    MonitoringChart& chart() { return b.chart(); }
    // One sample with exactly these readings.
    void sample(const sim::LiveReadings& r)
    {
        b.detector.state.live = r;
        if (b.window->StartMon != 0)
            b.pollData();
        ASSERT_TRUE(b.nextSample());
    }
    QString appFile(const QString& name) const { return QDir(b.t.ctx.appDir).filePath(name); }
    // Where the autosave and the save dialog's suggestion go.
    QString userFile(const QString& name) const { return QDir(b.t.ctx.userDocumentsDir).filePath(name); }
    QStringList csvFilesIn(const QString& dir) const
    {
        return QDir(dir).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    }
    MonitorBench b;
};

TEST_F(MonitoringPageTest, SeriesTitlesAxesAndVisibility)
{
    const auto& s = MonitoringChart::series();
    const char* titles[] = {"vol/ppm_O2/E-Chem (left)", "mVolt_O2/E-Chem (right)", "ADC_O2/E-Chem (right)",
                            "°C_SensorTemp (left axis)", "CO (left axis)", "mVolt_CO (right axis)",
                            "ADC_CO (right axis)", "ADC_Temp (right axis)", "H2S (left axis)",
                            "mVolt_H2S (right axis)", "ADC_H2S (right axis)", "vol%_CH4VOL (right axis)",
                            "CH4LEL (left axis)", "Pa_Pressure (left axis)", "ADC_Batt (right axis)",
                            "Volt_Batt (left axis)", "CPU_Temp (left axis)", "SNS_REF"};
    QCustomPlot* plot = chart().plot();
    ASSERT_EQ(plot->graphCount(), 18);
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        QCPGraph* g = plot->graph(i);
        EXPECT_EQ(g->name(), QString::fromUtf8(titles[i]));
        EXPECT_EQ(chart().legendBox(i)->text(), QString::fromUtf8(titles[i]));
        const bool right = QString::fromUtf8(titles[i]).contains("right");
        EXPECT_EQ(s[std::size_t(i)].rightAxis, right);
        EXPECT_EQ(g->valueAxis(), right ? plot->yAxis2 : plot->yAxis);
        const bool shown = i == 0 || i == 11;
        EXPECT_EQ(g->visible(), shown);
        EXPECT_EQ(chart().legendBox(i)->isChecked(), shown);
        EXPECT_EQ(g->lineStyle(), QCPGraph::lsLine);
    }
    // Methane: black with small circles.
    EXPECT_EQ(plot->graph(11)->pen().color(), QColor(Qt::black));
    EXPECT_EQ(plot->graph(11)->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    // The legend above the chart shows and hides a series.
    chart().legendBox(13)->click();
    EXPECT_TRUE(plot->graph(13)->visible());
    chart().legendBox(0)->click();
    EXPECT_FALSE(plot->graph(0)->visible());
}

TEST_F(MonitoringPageTest, PageDefaults)
{
    const char* presets[] = {"[N2];0.0;0.0;0.0;", "[air];0.0;0.0;0.0;", "[air];0.0;0.0;0.0;", "[N2];0.0;0.0;0.0;",
                             "[N2];0.0;0.0;0.0;"};
    const char* captions[] = {"O2=E-Chem", "CO", "H2S", "C3H8", "CH4"};
    for (int g = 0; g < MonitoringPage::GasCount; ++g) {
        EXPECT_EQ(page().sensorBoxes[std::size_t(g)]->text(), captions[g]);
        EXPECT_EQ(page().concentrationEdits[std::size_t(g)]->text(), presets[g]);
    }
    EXPECT_EQ(page().pollFrequencyEdit->text(), "5");
    EXPECT_EQ(page().averagePointsEdit->text(), "5");
    EXPECT_EQ(page().autosaveEdit->text(), "60");
    EXPECT_EQ(page().AutosaveMonitoring().interval(), 60000);
    EXPECT_TRUE(page().RadioButton1->isChecked());
    EXPECT_FALSE(page().RadioButton2->isChecked());
    EXPECT_EQ(page().averageLabel->text(), "O2/E-Chem(ADC): 0     CO(ADC): 0     H2S(ADC): 0");
    EXPECT_EQ(b.page().PollFreq, 5);
}

TEST_F(MonitoringPageTest, ShowingThePageAsksForTheSensorStatus)
{
    int asked = 0;
    b.window->setBuilder(69, [&] { ++asked; });
    b.window->setActivePage(TMDIChild::PageMain);
    b.settle();
    EXPECT_EQ(asked, 0);
    b.showPage();
    EXPECT_EQ(asked, 1);
}

TEST_F(MonitoringPageTest, SensorsStatusTicksTheBoxes)
{
    struct Case {
        int o2, co, h2s, ch4;
        bool O2, CO, H2S, CH4;
    } cases[] = {
        {1, 1, 1, 1, true, true, true, true},
        {0, 2, 0, 0, false, true, false, false},
        {2, 3, 2, 2, false, false, false, false},
    };
    page().sensorBoxes[MonitoringPage::GasC3H8]->setChecked(true);
    for (const Case& c : cases) {
        page().setSensorsStatus(c.o2, c.co, c.h2s, c.ch4);
        EXPECT_EQ(page().sensorBoxes[MonitoringPage::GasO2]->isChecked(), c.O2);
        EXPECT_EQ(page().sensorBoxes[MonitoringPage::GasCO]->isChecked(), c.CO);
        EXPECT_EQ(page().sensorBoxes[MonitoringPage::GasH2S]->isChecked(), c.H2S);
        EXPECT_EQ(page().sensorBoxes[MonitoringPage::GasCH4]->isChecked(), c.CH4);
        // Left to the user.
        EXPECT_TRUE(page().sensorBoxes[MonitoringPage::GasC3H8]->isChecked());
    }
}

TEST_F(MonitoringPageTest, OneSampleOnTheChartAndInTheLabels)
{
    sim::LiveReadings r;
    r.O2 = 209;
    r.CH4VOL = 123;
    r.CH4LEL = 2795;
    r.Press = 3000000000u; // above 2^31 - 1
    r.O2Volt = 1234;
    r.COVolt = 2048;
    r.H2SVolt = 4095;
    r.TempVolt = 1640;
    r.Batt = 372;
    r.SensorTemp = -1250;
    r.PressTemp = -300;
    r.CPUTemp = -7;
    sample(r);

    const TGetDataSensorsS_struct& d = page().GetDataSensorsS;
    EXPECT_EQ(d.Press, 3000000000u);
    EXPECT_EQ(d.SensorTemp, -1250);
    // The dump of the four groups read back (the whole answer message).
    EXPECT_EQ(d.RawString.size(), 128 * 3);
    EXPECT_TRUE(d.RawString.startsWith(" "));
    EXPECT_EQ(d.RawString.mid(17 * 3, 6), " 14 01"); // command byte and ready flag

    EXPECT_EQ(page().averageLabel->text(), "O2/E-Chem(ADC): 1234,0    CO(ADC): 2048,0     H2S(ADC): 4095,0");
    EXPECT_EQ(page().sensorTempLabel->text(), "SensorTemp( C): -12,5");
    EXPECT_EQ(page().pressureLabel->text(), "Pressure: 3000000000");
    EXPECT_EQ(page().ch4VolValue->text(), "1,23");
    EXPECT_EQ(page().voltBattValue->text(), "3,7");
    EXPECT_FLOAT_EQ(page().O2_Calc_InitAmp, 20.9f);

    const double expected[18] = {20.9, live::millivolts(1234), 1234, -12.5, 0, live::millivolts(2048), 2048, 1640,
                                 0, live::millivolts(4095), 4095, 1.23, 27.95, 3000000000.0,
                                 live::dividerVolts(372), 3.72, -7, -300};
    for (int s = 0; s < 18; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(chart().pointCount(s), 1);
        EXPECT_EQ(chart().value(s, 0), expected[s]);
        EXPECT_EQ(chart().key(s, 0), page().timedouble);
    }
    EXPECT_EQ(chart().pointLabel(0), floatToStrGeneral(page().timedouble, 4, QChar(',')));
    EXPECT_EQ(page().i_for_mon, 1);
}

TEST_F(MonitoringPageTest, NumbersFollowTheSystemSeparator)
{
    b.t.locale.setDecimalSeparator(QChar('.'));
    sim::LiveReadings r;
    r.SensorTemp = -5;
    r.CH4VOL = 5;
    sample(r);
    EXPECT_EQ(page().sensorTempLabel->text(), "SensorTemp( C): -0.05");
    EXPECT_EQ(page().ch4VolValue->text(), "0.05");
    EXPECT_EQ(page().voltBattValue->text(), "3.7");
}

TEST_F(MonitoringPageTest, AveragesOverSevenSamplesWithoutReset)
{
    // A page chain in progress keeps the re-arm from emptying the window,
    // so it fills as the averaging rule describes.
    b.window->EndComm = 1;
    const char* expected[] = {
        "O2/E-Chem(ADC): 100,0    CO(ADC): 11,0     H2S(ADC): 1001,0",
        "O2/E-Chem(ADC): 100,0    CO(ADC): 11,0     H2S(ADC): 1001,0",
        "O2/E-Chem(ADC): 150,0    CO(ADC): 16,0     H2S(ADC): 1001,5",
        "O2/E-Chem(ADC): 200,0    CO(ADC): 21,0     H2S(ADC): 1002,0",
        "O2/E-Chem(ADC): 250,0    CO(ADC): 26,0     H2S(ADC): 1002,5",
        "O2/E-Chem(ADC): 300,0    CO(ADC): 31,0     H2S(ADC): 1003,0",
        "O2/E-Chem(ADC): 420,0    CO(ADC): 43,0     H2S(ADC): 1004,2", // 2-5 and 7
    };
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        sim::LiveReadings r;
        r.O2Volt = std::uint16_t(100 * i);
        r.COVolt = std::uint16_t(10 * i + 1);
        r.H2SVolt = std::uint16_t(1000 + i);
        sample(r);
        EXPECT_EQ(page().averageLabel->text(), expected[i - 1]);
    }
}

TEST_F(MonitoringPageTest, WhilePollingTheAveragesAreTheCurrentCodes)
{
    for (int i = 1; i <= 3; ++i) {
        sim::LiveReadings r;
        r.O2Volt = std::uint16_t(100 * i);
        sample(r);
        EXPECT_TRUE(page().averageLabel->text().startsWith(QStringLiteral("O2/E-Chem(ADC): %1,0 ").arg(100 * i)));
    }
}

TEST_F(MonitoringPageTest, BatteryWordZeroInBothModes)
{
    struct Step {
        std::uint16_t Batt;
        bool timeMode;
        double series14;
        double series15;
        const char* label;
    } steps[] = {
        {0, false, 0, 0, "0,0"},
        {3000, false, live::dividerVolts(3000), 30, "30,0"},
        {0, false, live::dividerVolts(3000), 30, "30,0"},
        {0, true, live::dividerVolts(3000), 30, "30,0"},
        {2000, true, 2000, live::dividerVolts(2000), "2,4"},
        {0, true, 2000, live::dividerVolts(2000), "2,4"},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        if (s.timeMode && !page().RadioButton2->isChecked())
            page().RadioButton2->click();
        sim::LiveReadings r;
        r.Batt = s.Batt;
        sample(r);
        const int last = chart().pointCount(14) - 1;
        EXPECT_EQ(chart().value(14, last), s.series14);
        EXPECT_EQ(chart().value(15, last), s.series15);
        EXPECT_EQ(page().voltBattValue->text(), s.label);
    }
}

TEST_F(MonitoringPageTest, TimeModePlotsTimeOfDay)
{
    sample({});
    page().RadioButton2->click();
    EXPECT_EQ(b.window->FlagMonitoring, 0);
    EXPECT_EQ(chart().pointCount(0), 0);
    EXPECT_EQ(chart().pointCount(17), 0);
    sample({});
    const QDateTime now = b.t.clock.now();
    ASSERT_EQ(chart().pointCount(0), 1);
    EXPECT_TRUE(chart().timeOfDay());
    EXPECT_NEAR(chart().key(0, 0), live::timeKey(now), 0.001);
    EXPECT_TRUE(chart().pointLabel(0).isEmpty());
    for (const QString& label : chart().bottomTickLabels())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(label).hasMatch()) << label.toStdString();

    // Back to seconds: the axis reads "00.000" again.
    page().RadioButton1->click();
    sample({});
    sample({});
    EXPECT_FALSE(chart().timeOfDay());
    const QStringList labels = chart().bottomTickLabels();
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& label : labels)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+(,\\d{1,2})?$")).match(label).hasMatch()) << label.toStdString();
}

TEST_F(MonitoringPageTest, ClearEmptiesEverySeries)
{
    for (int i = 0; i < 3; ++i)
        sample({});
    b.takeRequests();
    const int before = int(b.logTexts().size());
    page().Button48->click();
    EXPECT_EQ(b.logTexts().mid(before), QStringList{"Clear Chart."});
    for (int s = 0; s < 18; ++s)
        EXPECT_EQ(chart().pointCount(s), 0) << s;
    EXPECT_EQ(page().i_for_mon, 0);
    EXPECT_EQ(page().averaging().CounterFullBuff, 0);
    EXPECT_EQ(page().averageLabel->text(), "O2/E-Chem(ADC): 0     CO(ADC): 0     H2S(ADC): 0");
    EXPECT_EQ(page().sensorTempLabel->text(), "SensorTemp( C): 0");
    EXPECT_EQ(page().pressureLabel->text(), "Pressure: 0");
    // Polling goes on into the emptied chart.
    sample({});
    EXPECT_EQ(chart().pointCount(0), 1);
    EXPECT_EQ(chart().pointCount(17), 1);
}

TEST_F(MonitoringPageTest, ClearGivesTheSamplesMemoryBack)
{
    std::array<double, live::kSeriesCount> values{};
    for (int i = 0; i < 5000; ++i)
        chart().addSample(i * 2.0, values, QString::number(i));
    chart().replotNow();
    // Keys and 18 series of values at least.
    ASSERT_GE(chart().heldBytes(), std::size_t(5000) * 19 * sizeof(double));
    page().Button48->click();
    chart().replotNow();
    EXPECT_EQ(chart().heldBytes(), 0U);
    for (int s = 0; s < live::kSeriesCount; ++s)
        EXPECT_EQ(chart().pointCount(s), 0) << s;
}

TEST_F(MonitoringPageTest, SnsRefFollowsTheTimeBaseOfTheOthers)
{
    sample({});
    sample({});
    chart().legendBox(live::kSnsRefSeries)->click(); // shown
    page().RadioButton2->click();
    EXPECT_EQ(chart().pointCount(live::kSnsRefSeries), 0);
    sim::LiveReadings r;
    r.PressTemp = -7;
    sample(r);
    sample(r);
    ASSERT_EQ(chart().pointCount(live::kSnsRefSeries), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chart().key(live::kSnsRefSeries, i), chart().key(0, i));
        EXPECT_EQ(chart().value(live::kSnsRefSeries, i), -7);
    }
    // The bottom axis spans the two samples, not the years since 1970.
    chart().replotNow();
    const QCPRange x = chart().plot()->xAxis->range();
    EXPECT_GT(x.lower, live::timeKey(b.t.clock.now()) - 3600);
    QStringList labels = chart().bottomTickLabels();
    labels.removeDuplicates();
    EXPECT_GT(labels.size(), 1);
}

TEST_F(MonitoringPageTest, ChoosingTheChosenTimeBaseAgainChangesNothing)
{
    for (QRadioButton* chosen : {page().RadioButton1, page().RadioButton2}) {
        SCOPED_TRACE(chosen->text().toStdString());
        chosen->click();
        for (int i = 0; i < 3; ++i)
            sample({});
        ASSERT_TRUE(b.t.clock.runUntil([&] { return !page().MonitoringAutoSaveFileName.isEmpty(); }, 70000));
        const QString file = page().MonitoringAutoSaveFileName;
        const int points = chart().pointCount(0);
        const int flag = b.window->FlagMonitoring;
        const QDateTime base = page().TimePollData;
        const int before = int(b.logTexts().size());

        chosen->click();
        EXPECT_TRUE(chosen->isChecked());
        EXPECT_EQ(chart().pointCount(0), points);
        EXPECT_EQ(b.window->FlagMonitoring, flag);
        EXPECT_EQ(page().MonitoringAutoSaveFileName, file);
        EXPECT_TRUE(b.logTexts().mid(before).isEmpty());
        sample({});
        EXPECT_EQ(page().TimePollData, base);
        // The next autosave still writes the whole run into the same file.
        const int lines = int(fileLines(file).size());
        ASSERT_TRUE(b.t.clock.runUntil([&] { return int(fileLines(file).size()) > lines; }, 70000));
        EXPECT_EQ(int(fileLines(file).size()), chart().pointCount(0) + 1);
        EXPECT_GT(chart().pointCount(0), points);
    }
}

TEST_F(MonitoringPageTest, AnotherTimeBaseDuringARunGoesToAFileOfItsOwn)
{
    for (int i = 0; i < 3; ++i)
        sample({});
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !csvFilesIn(b.t.ctx.userDocumentsDir).isEmpty(); }, 70000));
    const QString first = page().MonitoringAutoSaveFileName;
    const int firstLines = int(fileLines(first).size());
    ASSERT_GE(firstLines, 4);
    page().RadioButton2->click();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return csvFilesIn(b.t.ctx.userDocumentsDir).size() == 2; }, 70000));
    // The samples against seconds stay where autosave put them.
    EXPECT_EQ(int(fileLines(first).size()), firstLines);
    EXPECT_NE(page().MonitoringAutoSaveFileName, first);
}

TEST_F(MonitoringPageTest, AxesTitledWithTheirUnits)
{
    QCustomPlot* plot = chart().plot();
    EXPECT_EQ(plot->xAxis->label(), "Seconds after start, s");
    EXPECT_EQ(plot->yAxis->label(), "vol%, ppm, mg/m3, %LEL, °C, Pa, V");
    EXPECT_EQ(plot->yAxis2->label(), "mV, ADC code, CH4 vol%");
    page().RadioButton2->click();
    sample({});
    EXPECT_EQ(plot->xAxis->label(), "Time of day, hh:mm:ss");

    // A window whose texts are Russian.
    MonitorBench russian({.manufacturing = false, .language = LanguageSetting::Russian});
    QCustomPlot* ru = russian.chart().plot();
    EXPECT_EQ(ru->xAxis->label(), "Секунды от начала, с");
    EXPECT_EQ(ru->yAxis->label(), "об.%, ppm, мг/м3, %НКПР, °C, Па, В");
    EXPECT_EQ(ru->yAxis2->label(), "мВ, код АЦП, CH4 об.%");
}

TEST_F(MonitoringPageTest, SecondsOnTheBottomAxisCannotReadAsThousands)
{
    QCustomPlot* plot = chart().plot();
    const QRegularExpression seconds(QStringLiteral("^-?\\d+(,\\d{1,2})?$"));
    struct Case {
        double lower;
        double upper;
        const char* contains;
    } cases[] = {
        {0, 60, "50"}, {49.5, 50.5, "50"}, {49.99, 50.01, "50"}, {0, 100000, "40000"}, {-1, 1, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        plot->xAxis->setRange(c.lower, c.upper);
        const QStringList labels = chart().bottomTickLabels();
        EXPECT_TRUE(labels.contains(QString::fromUtf8(c.contains))) << labels.join(' ').toStdString();
        for (const QString& label : labels)
            EXPECT_TRUE(seconds.match(label).hasMatch()) << label.toStdString();
    }
}

TEST_F(MonitoringPageTest, CsvOfTenSamples)
{
    sim::LiveReadings r;
    r.O2 = 209;
    r.CO = 15;
    r.CH4VOL = 123;
    r.CH4LEL = 2795;
    r.Press = 3000000000u;
    r.O2Volt = 1234;
    r.Batt = 3000;
    r.SensorTemp = -1250;
    r.CPUTemp = -7;
    for (int i = 0; i < 10; ++i)
        sample(r);
    page().stopButton->click();

    const QString path = appFile(QStringLiteral("ten.csv"));
    b.t.prompts.fileNames = {path};
    const int before = int(b.logTexts().size());
    page().Button46->click();
    EXPECT_EQ(b.logTexts().mid(before), QStringList{"Save monitoring to csv."});

    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], kHeader);
    const QString values = "20,9;753,357753357753;1234;-12,5;1,5;" + floatToStr(live::millivolts(820), ',') +
                           ";820;1640;0;" + floatToStr(live::millivolts(790), ',') +
                           ";790;1,23;27,95;3000000000;3,66300366300366;30;-7;";
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(lines[p + 1], floatToStr(chart().key(0, p), ',') + ";" + values);
    }
    // The seconds go up sample by sample.
    EXPECT_LT(chart().key(0, 0), 1.0);
    EXPECT_GT(chart().key(0, 9), 45.0);
}

TEST_F(MonitoringPageTest, CsvInTimeModeWritesDayNumbers)
{
    page().RadioButton2->click();
    sample({});
    const QDateTime at = b.t.clock.now();
    page().stopButton->click();
    const QString path = appFile(QStringLiteral("time.csv"));
    b.t.prompts.fileNames = {path};
    page().Button46->click();
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 2);
    const QString day = lines[1].section(';', 0, 0);
    const double expected = QDate(1899, 12, 30).daysTo(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_NEAR(strToFloat(day, ','), expected, 2.0 / 86400.0); // within the exchange's last seconds
    EXPECT_TRUE(day.startsWith("46037,41")) << day.toStdString();
}

TEST_F(MonitoringPageTest, FileNameFromSerialGasesAndConcentrations)
{
    sample({});
    page().stopButton->click();
    page().sensorBoxes[MonitoringPage::GasCO]->setChecked(true);
    page().sensorBoxes[MonitoringPage::GasCH4]->setChecked(true);
    b.t.prompts.fileNames = {QString()}; // cancelled
    const int before = int(b.logTexts().size());
    page().Button46->click();
    const QDateTime now = b.t.clock.now();
    const QString expected = "QRV_N1234_CO_[air];0.0;0.0;0.0;_CH4_[N2];0.0;0.0;0.0;_15.01.2026_" +
                             QString::number(now.toSecsSinceEpoch()) + ".csv";
    EXPECT_EQ(b.t.prompts.lastSuggestedPath, userFile(expected));
    // Cancelled: no file, but the line is logged.
    EXPECT_TRUE(csvFilesIn(b.t.ctx.userDocumentsDir).isEmpty());
    EXPECT_EQ(b.logTexts().mid(before), QStringList{"Save monitoring to csv."});
}

TEST_F(MonitoringPageTest, FileNameWithASlashDateIsValid)
{
    b.t.locale.setShortDateFormat(QStringLiteral("M/d/yyyy"));
    b.t.ctx.appDir = b.t.dir.path();
    sample({});
    // The first autosave, a minute into the run.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !csvFilesIn(b.t.ctx.userDocumentsDir).isEmpty(); }, 70000));
    const QStringList files = csvFilesIn(b.t.ctx.userDocumentsDir);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("QRV_N1234_1-15-2026_")) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith("_AutoSave.csv"));
    EXPECT_EQ(userFile(files[0]), page().MonitoringAutoSaveFileName);
}

TEST_F(MonitoringPageTest, AutosaveRewritesOneFilePerRun)
{
    sample({});
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !csvFilesIn(b.t.ctx.userDocumentsDir).isEmpty(); }, 70000));
    const QString file = page().MonitoringAutoSaveFileName;
    const int first = int(fileLines(file).size());
    EXPECT_EQ(first, page().i_for_mon + 1);
    EXPECT_TRUE(b.t.prompts.asked.isEmpty()); // no dialog

    ASSERT_TRUE(b.t.clock.runUntil([&] { return int(fileLines(file).size()) > first; }, 70000));
    EXPECT_EQ(csvFilesIn(b.t.ctx.userDocumentsDir).size(), 1);
    EXPECT_EQ(int(fileLines(file).size()), page().i_for_mon + 1);

    // A new run starts a new file.
    page().stopButton->click();
    EXPECT_TRUE(page().MonitoringAutoSaveFileName.isEmpty());
    b.t.clock.advance(1000);
    b.pollData();
    ASSERT_TRUE(b.t.clock.runUntil([&] { return csvFilesIn(b.t.ctx.userDocumentsDir).size() == 2; }, 70000));
}

TEST_F(MonitoringPageTest, SaveDuringPollingAsksAndAutosaveGoesOnIntoTheChosenFile)
{
    sample({});
    const QString path = appFile(QStringLiteral("chosen"));
    b.t.prompts.fileNames = {path};
    page().Button46->click();
    EXPECT_EQ(page().MonitoringAutoSaveFileName, path + ".csv"); // the default extension
    EXPECT_EQ(fileLines(path + ".csv").size(), 2);
    EXPECT_TRUE(page().AutosaveMonitoring().isActive());
    // The save dialog suggested a name without "_AutoSave": the timer was stopped.
    EXPECT_FALSE(b.t.prompts.lastSuggestedPath.contains("_AutoSave"));
    ASSERT_TRUE(b.t.clock.runUntil([&] { return fileLines(path + ".csv").size() > 2; }, 70000));
    EXPECT_EQ(int(fileLines(path + ".csv").size()), page().i_for_mon + 1);
    EXPECT_EQ(csvFilesIn(b.t.ctx.appDir), QStringList{"chosen.csv"});
}

TEST_F(MonitoringPageTest, AutosaveIntervalEdit)
{
    page().autosaveEdit->setText(QStringLiteral("15"));
    EXPECT_EQ(page().AutosaveMonitoring().interval(), 15000);
    page().autosaveEdit->setText(QString());
    EXPECT_EQ(page().AutosaveMonitoring().interval(), 10000);
    page().autosaveEdit->setText(QStringLiteral("x"));
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'x' is not a valid integer value"});
    EXPECT_EQ(page().AutosaveMonitoring().interval(), 10000);
    // Showing the page writes the interval back in seconds.
    b.window->setActivePage(TMDIChild::PageMain);
    b.settle();
    b.showPage();
    EXPECT_EQ(page().autosaveEdit->text(), "10");

    // 0: no autosave at all.
    page().autosaveEdit->setText(QStringLiteral("0"));
    sample({});
    EXPECT_FALSE(page().AutosaveMonitoring().isActive());
    b.t.clock.advance(120000);
    EXPECT_TRUE(csvFilesIn(b.t.ctx.userDocumentsDir).isEmpty());
}

TEST_F(MonitoringPageTest, AutosaveGoesToTheUsersFolderEvenWhereTheProgramsCouldTakeIt)
{
    // A writable program folder (root running an installed program) stays untouched.
    ASSERT_TRUE(QFileInfo(b.t.ctx.appDir).isWritable());
    ASSERT_FALSE(QFileInfo::exists(b.t.ctx.userDocumentsDir)) << "made when first needed";
    sample({});
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !page().MonitoringAutoSaveFileName.isEmpty(); }, 70000));
    const QString docs = b.t.ctx.userDocumentsDir;
    EXPECT_EQ(QFileInfo(page().MonitoringAutoSaveFileName).absolutePath(), docs);
    EXPECT_EQ(csvFilesIn(docs).size(), 1);
    EXPECT_TRUE(csvFilesIn(b.t.ctx.appDir).isEmpty());
}

TEST_F(MonitoringPageTest, ChosenFileInAFolderLostDuringARunMovesTheAutosave)
{
    const QString app = b.t.dir.filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    b.t.ctx.appDir = app;
    sample({});
    // Saved by hand into the program's folder, where the autosave goes on.
    b.t.prompts.fileNames = {QDir(app).filePath(QStringLiteral("chosen.csv"))};
    page().Button46->click();
    ASSERT_EQ(csvFilesIn(app), QStringList{"chosen.csv"});
    ASSERT_TRUE(QDir(app).removeRecursively());
    const QString moved = userFile(QStringLiteral("chosen.csv"));
    ASSERT_TRUE(b.t.clock.runUntil([&] { return page().MonitoringAutoSaveFileName == moved; }, 70000));
    EXPECT_EQ(int(fileLines(moved).size()), page().i_for_mon + 1);
}

TEST_F(MonitoringPageTest, WriteFailureIsReportedAndTheSamplesStay)
{
    for (int i = 0; i < 3; ++i)
        sample({});
    page().stopButton->click();
    const QString bad = b.t.dir.filePath(QStringLiteral("missing/folder/out.csv"));
    b.t.prompts.fileNames = {bad};
    const int before = int(b.logTexts().size());
    page().Button46->click();
    const QStringList log = b.logTexts().mid(before);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Cannot write the monitoring file " + QDir::toNativeSeparators(bad) + ": "));
    EXPECT_TRUE(log[0].endsWith(". The samples are kept for the next save."));
    EXPECT_EQ(b.window->operationLog().colours().last(), LogColour::Red);
    ASSERT_EQ(b.t.prompts.messages().size(), 1);
    EXPECT_EQ(b.t.prompts.messages()[0], log[0]);

    // The next try writes every sample.
    const QString good = appFile(QStringLiteral("retry.csv"));
    b.t.prompts.fileNames = {good};
    page().Button46->click();
    EXPECT_EQ(fileLines(good).size(), 4);
}

TEST_F(MonitoringPageTest, AutosaveFailureIsLoggedWithoutABoxAndKeepsTrying)
{
    // Neither folder can take a file.
    QFile blocker(b.t.dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    b.t.ctx.appDir = blocker.fileName();
    b.t.ctx.userDocumentsDir = blocker.fileName() + QStringLiteral("/docs");
    sample({});
    b.t.clock.advance(125000);
    int failures = 0;
    for (const QString& l : b.logTexts())
        failures += l.startsWith("Cannot write the monitoring file ") ? 1 : 0;
    EXPECT_EQ(failures, 2);
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    EXPECT_TRUE(page().AutosaveMonitoring().isActive());
    EXPECT_FALSE(b.logTexts().contains("Save monitoring to csv."));
}

TEST_F(MonitoringPageTest, ExportAfterAModeSwitchWritesOnlyThePlottedSamples)
{
    for (int i = 0; i < 4; ++i)
        sample({});
    page().RadioButton2->click(); // empties the series, not the sample count
    sample({});
    page().stopButton->click();
    const QString path = appFile(QStringLiteral("switch.csv"));
    b.t.prompts.fileNames = {path};
    page().Button46->click();
    EXPECT_EQ(page().i_for_mon, 5);
    EXPECT_EQ(fileLines(path).size(), 2);
}

TEST_F(MonitoringPageTest, ShowingThePageReturnsToAutomaticScaling)
{
    sample({});
    sample({});
    QCustomPlot* plot = chart().plot();
    plot->yAxis->setRange(-1000, -999);
    QWheelEvent wheel(QPointF(100, 100), plot->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &wheel);
    EXPECT_FALSE(chart().automaticScaling());
    b.window->setActivePage(TMDIChild::PageMain);
    b.settle();
    b.showPage();
    EXPECT_TRUE(chart().automaticScaling());
    EXPECT_TRUE(plot->yAxis->range().contains(20.9));
}

} // namespace
} // namespace zt::test
