#include "assembly/DeviceWindowAssembly.h"
#include "config/CoefficientText.h"
#include "config/RangeGroups.h"
#include "config/SensorsPage.h"
#include "config/SheetStub.h"
#include "config/AlarmsPage.h"
#include "device/MainPage.h"
#include "monitor/MonitoringPage.h"
#include "support/DeviceBench.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using Grid = ProductionSheetLink::Grid;

// The page refresh: coefficients, gas ranges, voltage ranges, then the
// sensor status of a detector that keeps one.
const QList<int> kRefreshChain{5, 44, 50, 69};

coef::O2Set defaultO2()
{
    coef::O2Set s{};
    s[0] = 0;
    s[1] = 1.0147f;
    s[3] = 1.0f;
    s[5] = -1.3f;
    s[6] = 0.0129f;
    s[7] = -7.8e-7f;
    return s;
}

TEST(SensorsPageSend, DefaultO2CoefficientsGoOutAsSingles)
{
    DeviceBench b;
    SensorsPage& page = sensorsPageOf(*b.window);
    page.defaultO2Button->click();
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { page.putO2Button->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 6);
    const QByteArray& p = r[0].payload;
    ASSERT_EQ(p.size(), 76);
    EXPECT_EQ(p.mid(0, 4).toHex(), "00000000");  // InitOfs
    EXPECT_EQ(p.mid(4, 4).toHex(), "b1e1813f");  // InitAmp 1.0147
    EXPECT_EQ(p.mid(28, 4).toHex(), "316151b5"); // CoefD2 -7.8E-7
    EXPECT_EQ(p, coef::encodeO2(defaultO2()));
    EXPECT_EQ(linesSince(b, from), (QStringList{"Send Coefficients O2/E-Chem..", "Complete."}));
    EXPECT_EQ(b.detector.state.coefficients.o2, defaultO2());
    // What was sent is what is remembered.
    ASSERT_EQ(b.window->RemCoefO2.size(), 19);
    EXPECT_EQ(b.window->RemCoefO2[1], "1,01470005512238");
    EXPECT_EQ(b.window->RemCoefO2[7], "-7,79999993483216E-7");
    EXPECT_EQ(b.window->RemCoefO2[18], "0");
}

TEST(SensorsPageSend, TypedDecimalMarkOfEitherKind)
{
    struct Case {
        const char* text;
        QChar separator;
        const char* remembered;
    } cases[] = {
        {"1.0147", u',', "1,01470005512238"},
        {"1,0147", u'.', "1.01470005512238"},
        {" 1,0147 ", u',', "1,01470005512238"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeviceBench b;
        b.t.locale.setDecimalSeparator(c.separator);
        SensorsPage& page = sensorsPageOf(*b.window);
        page.defaultO2Button->click();
        page.o2Boxes[coef::kInitAmp]->setText(QString::fromUtf8(c.text));
        const auto r = requestsOf(b, [&] { page.putO2Button->click(); });
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].payload.mid(4, 4).toHex(), "b1e1813f");
        EXPECT_EQ(b.window->RemCoefO2[coef::kInitAmp], QString::fromUtf8(c.remembered));
        EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    }
}

TEST(SensorsPageSend, HiddenCoefT3KeepsItsPlace)
{
    DeviceBench b;
    b.window->setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(b.settle());
    SensorsPage& page = sensorsPageOf(*b.window);
    EXPECT_TRUE(page.o2Boxes[12]->isHidden());
    EXPECT_TRUE(page.o2Labels[12]->isHidden());
    EXPECT_EQ(page.o2Labels[12]->text(), "CoefT3");
    for (int i = 0; i < coef::kO2Count; ++i) {
        EXPECT_EQ(page.o2Labels[std::size_t(i)]->text(), coef::kO2Names[std::size_t(i)]);
        if (i != 12) {
            EXPECT_FALSE(page.o2Boxes[std::size_t(i)]->isHidden()) << i;
        }
    }
    page.defaultO2Button->click();
    page.o2Boxes[12]->setText(QStringLiteral("12,5"));
    const auto r = requestsOf(b, [&] { page.putO2Button->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].payload.mid(48, 4).toHex(), "00004841");
    EXPECT_EQ(b.detector.state.coefficients.o2[12], 12.5f);
}

TEST(SensorsPageSend, DefaultTextsExactly)
{
    DeviceBench b;
    SensorsPage& page = sensorsPageOf(*b.window);
    page.defaultO2Button->click();
    page.defaultCOButton->click();
    page.defaultH2SButton->click();
    page.defaultCH4Button->click();
    auto texts = [](const auto& boxes) {
        QStringList out;
        for (QLineEdit* e : boxes)
            out << e->text();
        return out;
    };
    EXPECT_EQ(texts(page.o2Boxes), (QStringList{"0", "1,0147", "0", "1", "0", "-1,3", "0,0129", "-7,8E-7", "0", "0",
                                                "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(texts(page.coBoxes),
              (QStringList{"-3", "1,036", "0", "1", "0", "-180", "0,358", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(texts(page.h2sBoxes),
              (QStringList{"0", "0,92", "0", "1", "0", "-85,1", "0,1674", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(page.ch4ThresholdBox->text(), "0");
    EXPECT_EQ(texts(page.ch4KBoxes), (QStringList{"1", "0", "0", "0", "0", "0"}));
    // Defaults send nothing.
    EXPECT_TRUE(requestsOf(b, [] {}).isEmpty());
}

TEST(SensorsPageSend, NotANumberStopsAfterTheProgressLine)
{
    DeviceBench b;
    SensorsPage& page = sensorsPageOf(*b.window);
    page.defaultO2Button->click();
    page.o2Boxes[5]->setText(QStringLiteral("abc")); // CoefD0
    const int from = int(b.log().size());
    EXPECT_TRUE(requestsOf(b, [&] { page.putO2Button->click(); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'abc' is not a valid floating point value"});
    EXPECT_EQ(linesSince(b, from), QStringList{"Send Coefficients O2/E-Chem.."});
    // Entries before the failing box are already replaced, the rest not.
    ASSERT_EQ(b.window->RemCoefO2.size(), 19);
    EXPECT_EQ(b.window->RemCoefO2[1], "1,01470005512238");
    EXPECT_EQ(b.window->RemCoefO2[4], "0");
    EXPECT_TRUE(b.window->RemCoefO2[5].isEmpty());
    EXPECT_FALSE(b.window->busy());

    // An empty box the same way; a corrected page then goes out.
    page.defaultCOButton->click();
    page.coBoxes[0]->clear();
    EXPECT_TRUE(requestsOf(b, [&] { page.putCOButton->click(); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages().last(), "'' is not a valid floating point value");
    page.coBoxes[0]->setText(QStringLiteral("-3"));
    const auto r = requestsOf(b, [&] { page.putCOButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 7);
}

TEST(SensorsPageSend, CH4ThresholdAndFactors)
{
    DeviceBench b;
    SensorsPage& page = sensorsPageOf(*b.window);
    page.defaultCH4Button->click();
    page.ch4ThresholdBox->setText(QStringLiteral("-250"));
    page.ch4KBoxes[1]->setText(QStringLiteral("0.5"));
    const int from = int(b.log().size());
    auto r = requestsOf(b, [&] { page.putCH4Button->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 24);
    EXPECT_EQ(r[0].payload.toHex(), "06ffffff" "0000803f" "0000003f" "00000000" "00000000" "00000000" "00000000");
    EXPECT_EQ(linesSince(b, from), (QStringList{"Send CH4Coef..", "Complete."}));
    EXPECT_EQ(b.detector.state.coefficients.ch4.threshold, -250);

    // The threshold is a whole number of pascals.
    page.ch4ThresholdBox->setText(QStringLiteral("1,5"));
    EXPECT_TRUE(requestsOf(b, [&] { page.putCH4Button->click(); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'1,5' is not a valid integer value"});
}

TEST(SensorsPageSend, AcceleratorsFromTheirBoxes)
{
    DeviceBench b;
    SensorsPage& page = sensorsPageOf(*b.window);
    const char* texts[] = {"1,5", "2", "0.25", "-1"};
    for (int i = 0; i < 4; ++i)
        page.accelBoxes[std::size_t(i)]->setText(QString::fromUtf8(texts[i]));
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { page.putAccelButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 54);
    EXPECT_EQ(r[0].payload, coef::encodeAccel({1.5f, 2.0f, 0.25f, -1.0f}));
    EXPECT_EQ(linesSince(b, from), (QStringList{"Send Sensor Accelerator..", "Complete."}));
}

TEST(SensorsPageSend, LegacyDetectorSendsRememberedCOAndH2S)
{
    DeviceBench b({.open = false});
    b.detector.state.sw_min = 26;
    b.open();
    ASSERT_EQ(b.window->VerControl, 1);
    SensorsPage& page = sensorsPageOf(*b.window);
    int unitUpdates = 0;
    QObject::connect(b.window, &TMDIChild::unitsChanged, [&](TMDIChild::UnitsSource source) {
        if (source == TMDIChild::UnitsSource::LegacyCoefficients)
            ++unitUpdates;
    });
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { page.getAllButton->click(); })), kRefreshChain);
    EXPECT_EQ(unitUpdates, 1);
    const auto factory = sim::factoryCoefficients();

    page.coBoxes[coef::kInitAmp]->setText(QStringLiteral("9"));
    page.h2sBoxes[coef::kInitAmp]->setText(QStringLiteral("9"));
    page.o2Boxes[coef::kInitAmp]->setText(QStringLiteral("2"));
    // A unit change rewrites entry 3 of the remembered texts; it goes out
    // with the next CO write.
    b.window->RemCoefCO[coef::kTarAmp] = QStringLiteral("1,16");

    auto co = requestsOf(b, [&] { page.putCOButton->click(); });
    ASSERT_EQ(co.size(), 1);
    coef::GasSet expectedCO = factory.co;
    expectedCO[coef::kTarAmp] = 1.16f;
    EXPECT_EQ(co[0].payload, coef::encodeGas(expectedCO));
    auto h2s = requestsOf(b, [&] { page.putH2SButton->click(); });
    ASSERT_EQ(h2s.size(), 1);
    EXPECT_EQ(h2s[0].payload, coef::encodeGas(factory.h2s));
    auto o2 = requestsOf(b, [&] { page.putO2Button->click(); });
    ASSERT_EQ(o2.size(), 1);
    EXPECT_EQ(o2[0].payload.mid(4, 4).toHex(), "00000040");
}

TEST(SensorsPageSend, RememberedTextsOfALegacyDetectorOnADotSystem)
{
    // Texts that other steps write with a decimal comma still convert.
    DeviceBench b({.open = false});
    b.detector.state.sw_min = 20;
    b.t.locale.setDecimalSeparator(u'.');
    b.open();
    SensorsPage& page = sensorsPageOf(*b.window);
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { page.getAllButton->click(); })), kRefreshChain);
    b.window->RemCoefCO[coef::kTarAmp] = QStringLiteral("1,16");
    const auto r = requestsOf(b, [&] { page.putCOButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].payload.mid(12, 4), coef::encodeGas({0, 0, 0, 1.16f}).mid(12, 4));
}

TEST(SensorsPageSend, CalibrationSendsTheRememberedTexts)
{
    struct Case {
        int FlagCalb;
        int GasCalbPhase;
    } cases[] = {{1, 0}, {0, 2}, {0, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.GasCalbPhase);
        DeviceBench b;
        SensorsPage& page = sensorsPageOf(*b.window);
        page.defaultO2Button->click();
        page.defaultH2SButton->click();
        QStringList o2;
        for (int i = 0; i < 19; ++i)
            o2 << QString::number(i) + QStringLiteral(",5");
        b.window->RemCoefO2 = o2;
        b.window->RemCoefH2S = QStringList(14, QStringLiteral("2"));
        b.window->FlagCalb = c.FlagCalb;
        b.window->GasCalbPhase = c.GasCalbPhase;
        auto r = requestsOf(b, [&] { sensorsPageOf(*b.window).CR95HF_SendCoef02(); });
        ASSERT_EQ(r.size(), 1);
        coef::O2Set expected{};
        for (int i = 0; i < 19; ++i)
            expected[std::size_t(i)] = float(i) + 0.5f;
        EXPECT_EQ(r[0].payload, coef::encodeO2(expected));
        EXPECT_EQ(b.window->RemCoefO2, o2); // untouched
        r = requestsOf(b, [&] { sensorsPageOf(*b.window).CR95HF_SendCoefH2S(); });
        ASSERT_EQ(r.size(), 1);
        coef::GasSet twos;
        twos.fill(2.0f);
        EXPECT_EQ(r[0].payload, coef::encodeGas(twos));
    }
}

TEST(SensorsPageSendAll, ValuesComeFromTheSheetAndTheChainGoesOn)
{
    DeviceBench b;
    SheetStub sheet;
    sensorsPageOf(*b.window).setSheetLink(&sheet);
    alarmsPageOf(*b.window).setSheetLink(&sheet);
    for (int i = 0; i < 19; ++i)
        sheet.setValue(Grid::CoefO2, i, QString::number(i + 1));
    for (int i = 0; i < 14; ++i) {
        sheet.setValue(Grid::CoefCO, i, QStringLiteral("0,5"));
        sheet.setValue(Grid::CoefH2S, i, QStringLiteral("-2"));
    }
    const char* alarms[] = {"0,056", "19,5", "20", "10", "20", "23,5", "40", "20"};
    for (int i = 0; i < 8; ++i) {
        sheet.setValue(Grid::Alarms, i, QString::fromUtf8(alarms[i]));
        sheet.setValue(Grid::GasRange, i, QStringLiteral("1"));
    }
    for (int i = 0; i < 6; ++i)
        sheet.setValue(Grid::VoltRange, i, QStringLiteral("100"));
    for (int i = 0; i < 4; ++i)
        sheet.setValue(Grid::Accelerator, i, QString::number(i) + QStringLiteral(",25"));
    sensorsPageOf(*b.window).defaultO2Button->click(); // the page's boxes are not used
    b.window->FlagSendAllSettings = 1;
    // Without the Radio page and a sensor status the chain ends at 49.
    b.window->setPageVisible(TMDIChild::PageRadio, false);
    b.window->GetInfDeviceS.sw_min = 14;

    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(6); });
    // 6 → 7 → 8 → 17 → 43 → 54 → 49.
    ASSERT_EQ(commandsOf(r), (QList<int>{6, 7, 8, 17, 43, 54, 49}));
    coef::O2Set o2{};
    for (int i = 0; i < 19; ++i)
        o2[std::size_t(i)] = float(i + 1);
    EXPECT_EQ(r[0].payload, coef::encodeO2(o2));
    coef::GasSet half;
    half.fill(0.5f);
    coef::GasSet minusTwo;
    minusTwo.fill(-2.0f);
    EXPECT_EQ(r[1].payload, coef::encodeGas(half));
    EXPECT_EQ(r[2].payload, coef::encodeGas(minusTwo));
    // Sheet thresholds are rounded: 0,056 × 100 → 6.
    EXPECT_EQ(r[3].payload.toHex(), "0600c300c8006400d007eb009001c800");
    EXPECT_TRUE(b.window->RemCoefO2.isEmpty());
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());

    // That chain is over; a new one from the accelerators.
    EXPECT_EQ(b.window->FlagSendAllSettings, 0);
    b.window->FlagSendAllSettings = 1;
    const auto a = requestsOf(b, [&] { b.window->sendByBuilder(54); });
    ASSERT_EQ(commandsOf(a), (QList<int>{54, 49}));
    EXPECT_EQ(a[0].payload, coef::encodeAccel({0.25f, 1.25f, 2.25f, 3.25f}));
}

TEST(SensorsPageSendAll, AnEmptySheetCellStopsTheChainWithItsMessage)
{
    DeviceBench b;
    SheetStub sheet;
    sensorsPageOf(*b.window).setSheetLink(&sheet);
    b.window->FlagSendAllSettings = 1;
    EXPECT_TRUE(requestsOf(b, [&] { b.window->sendByBuilder(6); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'' is not a valid floating point value"});
    EXPECT_FALSE(b.window->busy());
}

TEST(SensorsPageRead, FirstShowFillsEveryBoxThenAskForGasRanges)
{
    DeviceBench b;
    int gasRangeReads = 0;
    b.window->setBuilder(44, [&] { ++gasRangeReads; });
    SensorsPage& page = sensorsPageOf(*b.window);
    b.detector.state.coefficients.accel = {0.5f, 1.0f, 1.5f, 2.0f};
    MonitoringPage& monitoring = monitoringPageOf(*b.window);
    for (QLabel* l : {monitoring.averageLabel, monitoring.sensorTempLabel, monitoring.pressureLabel})
        l->setText(QStringLiteral("x"));
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageSensors); });
    EXPECT_EQ(commandsOf(r), QList<int>{5});
    EXPECT_EQ(gasRangeReads, 1);
    EXPECT_EQ(linesSince(b, from), (QStringList{"Read all coefficients (it will take up to 5 seconds)..", "Complete.",
                                                "Complete."}));
    EXPECT_EQ(page.o2Boxes[coef::kInitAmp]->text(), "1,01470005512238");
    EXPECT_EQ(page.o2Boxes[7]->text(), "-7,79999993483216E-7");
    EXPECT_EQ(page.coBoxes[coef::kInitOfs]->text(), "-3");
    EXPECT_EQ(page.coBoxes[coef::kInitAmp]->text(), "1,03600001335144");
    EXPECT_EQ(page.h2sBoxes[5]->text(), "-85,0999984741211");
    EXPECT_EQ(page.accelBoxes[2]->text(), "1,5");
    EXPECT_EQ(page.ch4ThresholdBox->text(), "500");
    EXPECT_EQ(page.ch4KBoxes[0]->text(), "1");
    EXPECT_FALSE(page.ch4Group->isHidden());
    EXPECT_EQ(b.window->RemCoefCO.size(), 14);
    EXPECT_EQ(b.window->RemCoefH2S[coef::kInitAmp], "0,920000016689301");
    EXPECT_EQ(b.window->pageTag[TMDIChild::PageSensors], 0);
    // The Monitoring page's averages start again.
    EXPECT_EQ(monitoring.averageLabel->text(), "O2/E-Chem(ADC): 0     CO(ADC): 0     H2S(ADC): 0");
    EXPECT_EQ(monitoring.sensorTempLabel->text(), "SensorTemp( C): 0");
    EXPECT_EQ(monitoring.pressureLabel->text(), "Pressure(kPa): 0");
}

TEST(SensorsPageRead, AutoRefreshDecidesLaterShows)
{
    DeviceBench b;
    SensorsPage& page = sensorsPageOf(*b.window);
    MainPage& main = b.window->mainPage();
    auto show = [&] {
        b.window->setActivePage(TMDIChild::PageLog);
        return commandsOf(requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageSensors); }));
    };
    main.autoRefreshButton->click(); // auto refresh off
    ASSERT_EQ(main.autoRefreshTag(), 0);
    EXPECT_EQ(show(), kRefreshChain); // the first show reads all the same
    EXPECT_TRUE(show().isEmpty());
    // "Get From Device (all coef.)" reads whatever the switch says and keeps
    // the range buttons' flags.
    sensorsPageOf(*b.window).ranges().FlagShowSensVoltRange = 1;
    sensorsPageOf(*b.window).ranges().FlagShowSensStatus = 1;
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { page.getAllButton->click(); })), (QList<int>{5, 44}));
    EXPECT_EQ(sensorsPageOf(*b.window).ranges().FlagShowSensVoltRange, 1);
    EXPECT_EQ(sensorsPageOf(*b.window).ranges().FlagShowSensStatus, 1);
    main.autoRefreshButton->click(); // on again
    b.window->setActivePage(TMDIChild::PageLog);
    b.takeRequests();
    b.window->setActivePage(TMDIChild::PageSensors);
    // The show itself resets the chain flags and holds polling off.
    EXPECT_EQ(sensorsPageOf(*b.window).ranges().FlagShowSensVoltRange, 0);
    EXPECT_EQ(sensorsPageOf(*b.window).ranges().FlagShowSensStatus, 0);
    EXPECT_EQ(b.window->FlagShowAllCoef, 0);
    EXPECT_EQ(b.window->EndComm, 1);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(commandsOf(b.takeRequests()), kRefreshChain);
}

TEST(SensorsPageRead, BeforeTheWindowIsReadyAShowSendsNothing)
{
    DeviceBench b({.open = false});
    b.window->setActivePage(TMDIChild::PageSensors);
    EXPECT_TRUE(b.takeRequests().isEmpty());
}

TEST(SensorsPageRead, AfterTheAlarmsPageTheReadEndsItsChain)
{
    DeviceBench b;
    int gasRangeReads = 0;
    b.window->setBuilder(44, [&] { ++gasRangeReads; });
    // The Alarms page's chain stops at the thresholds here.
    b.window->setBuilder(102, [] {});
    b.window->setActivePage(TMDIChild::PageAlarms);
    ASSERT_TRUE(b.settle());
    ASSERT_EQ(b.window->FlagShowAllCoef, 1);
    ASSERT_EQ(b.window->EndComm, 1);
    sensorsPageOf(*b.window).o2Boxes[0]->setText(QStringLiteral("x"));
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(5); });
    EXPECT_EQ(commandsOf(r), QList<int>{5});
    EXPECT_EQ(gasRangeReads, 0);
    EXPECT_EQ(b.window->EndComm, 0);
    // The boxes still show the detector's values.
    EXPECT_EQ(sensorsPageOf(*b.window).o2Boxes[0]->text(), "0");
}

TEST(SensorsPageRead, VersionDecidesTheCH4Part)
{
    struct Case {
        int swMin;
        bool ch4;
    } cases[] = {{69, false}, {70, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swMin);
        DeviceBench b({.open = false});
        b.detector.state.sw_min = std::uint8_t(c.swMin);
        b.detector.state.coefficients.ch4.threshold = 777;
        b.open();
        SensorsPage& page = sensorsPageOf(*b.window);
        // The device information read when the window opened decides it.
        EXPECT_EQ(page.ch4Group->isHidden(), !c.ch4);
        const auto r = requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageSensors); });
        ASSERT_EQ(commandsOf(r), kRefreshChain);
        EXPECT_EQ(page.ch4Group->isHidden(), !c.ch4);
        EXPECT_EQ(page.ch4ThresholdBox->text(), c.ch4 ? "777" : "");
        EXPECT_EQ(page.ch4KBoxes[0]->text(), c.ch4 ? "1" : "");
        // The gas sets are read either way.
        EXPECT_EQ(page.o2Boxes[coef::kInitAmp]->text(), "1,01470005512238");
    }
}

TEST(SensorsPageRead, UserModeKeepsTheBoxesAndReadsTheVibrationLevel)
{
    DeviceBench b({.manufacturing = false, .open = false});
    b.detector.state.vibrationLevel = 3;
    b.open();
    SensorsPage& page = sensorsPageOf(*b.window);
    page.o2Boxes[coef::kInitAmp]->setText(QStringLiteral("keep"));
    b.window->RemCoefO2 = QStringList(19, QStringLiteral("old"));
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(5); });
    EXPECT_EQ(commandsOf(r), (QList<int>{5, 81}));
    EXPECT_EQ(page.o2Boxes[coef::kInitAmp]->text(), "keep");
    EXPECT_EQ(b.window->RemCoefO2[coef::kInitAmp], "1,01470005512238");
    EXPECT_EQ(b.window->RemCoefCO[coef::kInitOfs], "-3");
    EXPECT_EQ(alarmsPageOf(*b.window).levelBox->currentText(), "3");
    // The level answer writes no line of its own.
    EXPECT_EQ(linesSince(b, from), (QStringList{"Read all coefficients (it will take up to 5 seconds)..",
                                                "Complete.", "Complete."}));
}

TEST(SensorsPageRead, NoLevelReadForLegacyDetectorsOrDuringCalibration)
{
    struct Case {
        const char* name;
        int swMin;
        int FlagCalb;
    } cases[] = {{"legacy", 26, 0}, {"calibration", 85, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b({.manufacturing = false, .open = false});
        b.detector.state.sw_min = std::uint8_t(c.swMin);
        b.open();
        b.window->FlagCalb = c.FlagCalb;
        const auto r = requestsOf(b, [&] { b.window->sendByBuilder(5); });
        EXPECT_EQ(commandsOf(r), QList<int>{5});
        EXPECT_EQ(b.window->FlagCalb, 0);
        EXPECT_EQ(b.window->RemCoefO2.size(), 19);
    }
}

TEST(SensorsPageRead, ProductionSheetReadFillsTheSheetOnly)
{
    DeviceBench b;
    SheetStub sheet;
    sensorsPageOf(*b.window).setSheetLink(&sheet);
    int gasRangeReads = 0;
    b.window->setBuilder(44, [&] { ++gasRangeReads; });
    b.window->FlagCurrentValue = 1;
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(5); });
    EXPECT_EQ(commandsOf(r), QList<int>{5});
    EXPECT_EQ(gasRangeReads, 1);
    EXPECT_EQ(sheet.value(Grid::CoefO2, 1), "1,01470005512238");
    EXPECT_EQ(sheet.value(Grid::CoefO2, 18), "0");
    EXPECT_EQ(sheet.value(Grid::CoefCO, 0), "-3");
    EXPECT_EQ(sheet.value(Grid::CoefH2S, 13), "0");
    EXPECT_EQ(sheet.value(Grid::Accelerator, 0), "1,5");
    EXPECT_EQ(sheet.cells.size(), std::size_t(19 + 14 + 14 + 4));
    EXPECT_TRUE(sensorsPageOf(*b.window).o2Boxes[1]->text().isEmpty());
    // The remembered texts follow every read.
    EXPECT_EQ(b.window->RemCoefO2.size(), 19);
}

TEST(SensorsPageRoundTrip, WrittenValuesReadBackTheSame)
{
    DeviceBench b;
    SensorsPage& page = sensorsPageOf(*b.window);
    b.window->setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(b.settle());
    auto typeAll = [](const auto& boxes, double base) {
        QStringList typed;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const QString t = QString::number(base + double(i) * 0.37, 'g', 6).replace(u'.', u',');
            boxes[i]->setText(t);
            typed << t;
        }
        return typed;
    };
    const QStringList o2 = typeAll(page.o2Boxes, 1.01);
    const QStringList co = typeAll(page.coBoxes, -3.3);
    const QStringList h2s = typeAll(page.h2sBoxes, 0.0007);
    const QStringList accel = typeAll(page.accelBoxes, 1.25);
    const QStringList ch4 = typeAll(page.ch4KBoxes, 2.5);
    page.ch4ThresholdBox->setText(QStringLiteral("-1200"));
    const auto r = requestsOf(b, [&] {
        page.putO2Button->click();
        ASSERT_TRUE(b.settle());
        page.putCOButton->click();
        ASSERT_TRUE(b.settle());
        page.putH2SButton->click();
        ASSERT_TRUE(b.settle());
        page.putAccelButton->click();
        ASSERT_TRUE(b.settle());
        page.putCH4Button->click();
    });
    ASSERT_EQ(commandsOf(r), (QList<int>{6, 7, 8, 54, 24}));
    for (QLineEdit* e : page.o2Boxes)
        e->clear();
    for (QLineEdit* e : page.coBoxes)
        e->clear();
    for (QLineEdit* e : page.ch4KBoxes)
        e->clear();
    page.ch4ThresholdBox->clear();
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { page.getAllButton->click(); })), kRefreshChain);

    auto expectBack = [](const auto& boxes, const QStringList& typed) {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i]->text(), singleToText(textToSingle(typed[int(i)], u','), u',')) << typed[int(i)].toStdString();
    };
    expectBack(page.o2Boxes, o2);
    expectBack(page.coBoxes, co);
    expectBack(page.h2sBoxes, h2s);
    expectBack(page.accelBoxes, accel);
    expectBack(page.ch4KBoxes, ch4);
    EXPECT_EQ(page.ch4ThresholdBox->text(), "-1200");
    // The remembered texts equal what the page shows.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(b.window->RemCoefO2[i], page.o2Boxes[std::size_t(i)]->text());
}

} // namespace
} // namespace zt::test
