#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "config/SensorUnitsGroup.h"
#include "config/SensorsPage.h"
#include "device/MainPage.h"
#include "support/DeviceBench.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using Gas = SensorUnitsGroup;

// The detector's table read as a page refresh would.
void readSettings(DeviceBench& b)
{
    b.window->sendByBuilder(102);
    ASSERT_TRUE(b.settle());
    b.takeRequests();
}

void choose(SensorUnitsGroup& g, int o2, int co, int h2s, int cxhy)
{
    g.boxes[Gas::GasO2]->setCurrentIndex(o2);
    g.boxes[Gas::GasCO]->setCurrentIndex(co);
    g.boxes[Gas::GasH2S]->setCurrentIndex(h2s);
    g.boxes[Gas::GasCxHy]->setCurrentIndex(cxhy);
}

TEST(DisplayUnitPut, BytesSent)
{
    struct Case {
        const char* what;
        bool read; // the settings table was read first
        std::uint8_t O2Chem;
        std::uint8_t unitsAsRead;
        std::array<int, 4> items; // O2, CO, H2S, CxHy
        const char* hex;
        const char* text;
    } cases[] = {
        // E-Chem sensor with CO and H2S in mg/m3 as read; CO goes back to ppm.
        {"E-Chem example", true, 1, 0x13, {0, 0, 1, 0}, "12", "10010"},
        {"O2 sensor clears bits 3 and 4", true, 0, 0x1B, {1, 1, 1, 0}, "03", "00011"},
        {"bits 5 to 7 as read", true, 0, 0xA1, {0, 1, 0, 1}, "a5", "10100101"},
        {"before any read", false, 0, 0xFF, {1, 1, 0, 1}, "05", "00101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        b.detector.state.settings.O2Chem = c.O2Chem;
        b.detector.state.settings.SensorsUnits = c.unitsAsRead;
        if (c.read)
            readSettings(b);
        SensorUnitsGroup& g = alarmsPageOf(*b.window).unitsGroup();
        choose(g, c.items[0], c.items[1], c.items[2], c.items[3]);
        const int from = int(b.log().size());
        const auto r = requestsOf(b, [&] { g.putButton->click(); });
        // The unit write, then the thresholds, which end the chain.
        ASSERT_EQ(commandsOf(r), (QList<int>{82, 16}));
        EXPECT_EQ(r[0].payload.toHex(), c.hex);
        EXPECT_EQ(alarmsPageOf(*b.window).unitsGroup().SensUnits, QString::fromUtf8(c.text));
        EXPECT_EQ(b.detector.state.settings.SensorsUnits, QByteArray::fromHex(c.hex)[0] & 0xFF);
        EXPECT_EQ(b.logTexts().mid(from),
                  (QStringList{"Set SensorUnits Byte..", "Complete.", "Get Alarms..", "Complete."}));
        EXPECT_EQ(alarmsPageOf(*b.window).unitsGroup().SensUnitUpdatedFlag, 0);
    }
}

TEST(DisplayUnitPut, CalibrationCaptionsFollowTheBoxes)
{
    DeviceBench b;
    b.detector.state.settings.O2Chem = 1;
    b.detector.state.settings.SensorsUnits = 0x10;
    readSettings(b);
    SensorUnitsGroup& g = alarmsPageOf(*b.window).unitsGroup();
    int published = 0;
    g.setCalibrationCaptionsHandler([&](const auto&) { ++published; });
    choose(g, 1, 1, 0, 1);
    // Changing a box alone does not move the captions.
    EXPECT_EQ(g.calibrationCaptions().co, "ppm");
    g.putButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(g.calibrationCaptions(), (SensorUnitsGroup::CalibrationCaptions{"CHEM", "mg/m3", "mg/m3", "ppm", "LEL"}));
    EXPECT_EQ(published, 1);

    // With an O2 sensor the O2 caption stays "Vol%".
    b.detector.state.settings.O2Chem = 0;
    readSettings(b);
    choose(g, 1, 0, 1, 0);
    g.putButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(g.calibrationCaptions(), (SensorUnitsGroup::CalibrationCaptions{"O2", "Vol%", "ppm", "mg/m3", "VOL"}));
}

TEST(DisplayUnitGet, ReadsTheThresholdsOnly)
{
    DeviceBench b;
    SensorUnitsGroup& g = alarmsPageOf(*b.window).unitsGroup();
    g.boxes[Gas::GasH2S]->setCurrentIndex(1);
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { g.getButton->click(); });
    EXPECT_EQ(commandsOf(r), QList<int>{16});
    EXPECT_EQ(b.logTexts().mid(from), (QStringList{"Get Alarms..", "Complete."}));
    EXPECT_EQ(g.calibrationCaptions().h2s, "mg/m3");
    EXPECT_EQ(alarmsPageOf(*b.window).unitsGroup().SensUnitUpdatedFlag, 0);
    // A later threshold read of a page refresh goes on to the settings.
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendByBuilder(16); })), (QList<int>{16, 102}));
}

TEST(DisplayUnitLegacy, UnitsLiveInTheCoefficients)
{
    DeviceBench b({.open = false});
    b.detector.state.sw_min = 26;
    b.detector.state.coefficients.co[3] = 1.16f;
    b.detector.state.coefficients.h2s[3] = 1.0f;
    b.open();
    SensorUnitsGroup& g = alarmsPageOf(*b.window).unitsGroup();
    // A legacy detector shows methane in %LEL only.
    ASSERT_EQ(g.boxes[Gas::GasCxHy]->count(), 1);
    EXPECT_EQ(g.boxes[Gas::GasCxHy]->currentText(), "LEL");

    b.window->sendByBuilder(5);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(g.boxes[Gas::GasCO]->currentText(), "mg/m3");
    EXPECT_EQ(g.boxes[Gas::GasH2S]->currentText(), "ppm");

    g.boxes[Gas::GasCO]->setCurrentIndex(0);
    g.boxes[Gas::GasH2S]->setCurrentIndex(1);
    const auto r = requestsOf(b, [&] { g.putButton->click(); });
    ASSERT_EQ(commandsOf(r), (QList<int>{82, 16}));
    // The units text stays empty, so the byte is 0.
    EXPECT_EQ(r[0].payload.toHex(), "00");
    EXPECT_TRUE(alarmsPageOf(*b.window).unitsGroup().SensUnits.isEmpty());
    EXPECT_EQ(b.window->RemCoefCO.value(3), "1");
    EXPECT_EQ(b.window->RemCoefH2S.value(3), "1,41");

    // They reach the detector with the next coefficient writes.
    SensorsPage& sensors = sensorsPageOf(*b.window);
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { sensors.putCOButton->click(); })), QList<int>{7});
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { sensors.putH2SButton->click(); })), QList<int>{8});
    EXPECT_EQ(b.detector.state.coefficients.co[3], 1.0f);
    EXPECT_EQ(b.detector.state.coefficients.h2s[3], 1.41f);
    b.window->sendByBuilder(5);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(g.boxes[Gas::GasCO]->currentText(), "ppm");
    EXPECT_EQ(g.boxes[Gas::GasH2S]->currentText(), "mg/m3");
}

TEST(DisplayUnitCaptions, ByModeAndLanguage)
{
    struct Case {
        bool manufacturing;
        LanguageSetting language;
        QStringList expected; // title, put, get
    } cases[] = {
        {true, LanguageSetting::Russian, {"Display Unit", "Put To Device", "Get From Device"}},
        {false, LanguageSetting::English, {"Display Unit", "Put To Device", "Get From Device"}},
        {false, LanguageSetting::Russian, {"Единицы измерения", "Отправить в прибор", "Считать из прибора"}},
    };
    for (const auto& c : cases) {
        DeviceBench b({.manufacturing = c.manufacturing, .language = c.language});
        SensorUnitsGroup& g = alarmsPageOf(*b.window).unitsGroup();
        EXPECT_EQ((QStringList{g.title(), g.putButton->text(), g.getButton->text()}), c.expected);
        EXPECT_EQ(g.boxes[Gas::GasO2]->count(), 2);
        EXPECT_EQ(g.boxes[Gas::GasCxHy]->itemText(0), "VOL");
        EXPECT_EQ(g.boxes[Gas::GasCO]->itemText(1), "mg/m3");
    }
}

TEST(DisplayUnitBoxes, EveryAnswerEnablesThem)
{
    DeviceBench b;
    SensorUnitsGroup& g = alarmsPageOf(*b.window).unitsGroup();
    for (QComboBox* box : g.boxes)
        box->setEnabled(false);
    b.window->mainPage().beepButton->click();
    ASSERT_TRUE(b.settle());
    for (QComboBox* box : g.boxes)
        EXPECT_TRUE(box->isEnabled());
}

} // namespace
} // namespace zt::test
