#include "assembly/DeviceWindowAssembly.h"
#include "device/MainPage.h"
#include "config/AlarmsPage.h"
#include "config/SensorUnitsGroup.h"
#include "device/OperationLog.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

QList<int> visibleTabs(const TMDIChild& w)
{
    QList<int> out;
    for (int i = 0; i < TMDIChild::PageCount; ++i)
        if (w.pageControl()->isTabVisible(i))
            out << i;
    return out;
}

TEST(DeviceWindowOpen, NormalDetectorReadsDeviceInformation)
{
    DeviceBench b;
    const auto requests = b.takeRequests();
    ASSERT_GE(requests.size(), 1);
    EXPECT_EQ(requests[0].command, 46);
    ASSERT_GE(b.logTexts().size(), 2);
    EXPECT_EQ(b.logTexts().mid(0, 2), (QStringList{"Read info from device..", "Complete."}));
    EXPECT_EQ(b.window->activePage(), TMDIChild::PageMain);
    const QString cpu = b.window->GetInfDeviceS.cpu_id;
    EXPECT_EQ(cpu.size(), 24);
    EXPECT_EQ(b.window->windowTitle(), "Device №: 1234; ID: " + cpu);
    EXPECT_EQ(b.window->mainPage().versionValue->text(), "1.85");
    EXPECT_EQ(b.window->mainPage().cpuIdValue->text(), cpu);
    EXPECT_EQ(b.window->mainPage().sensorBoardValue->text(), "E0022C5A00A1B2C300000000");
    EXPECT_EQ(b.window->SWVer, 85);
    EXPECT_EQ(b.window->VerControl, 0);
    EXPECT_EQ(b.link.shown, 1);
    // The first frame the window sends is the status read of block 0.
    ASSERT_FALSE(b.reader->received().isEmpty());
    EXPECT_EQ(b.reader->received().first().left(6).toHex(), "010404022300");
}

TEST(DeviceWindowOpen, DetectorInBootloaderOpensOnFirmwarePage)
{
    DeviceBench b({.bootloader = true});
    EXPECT_TRUE(b.takeRequests().isEmpty());
    EXPECT_EQ(b.logTexts(), QStringList{"Bootloader switched."});
    EXPECT_EQ(b.window->activePage(), TMDIChild::PageFirmware);
    EXPECT_FALSE(b.reader->fieldOn());
    EXPECT_EQ(b.window->exchange().FlagStateOnOff, 0);
}

TEST(DeviceWindowPages, VisibilityAndCaptionsByMode)
{
    DeviceBench factory;
    EXPECT_EQ(visibleTabs(*factory.window), (QList<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(factory.window->pageControl()->tabText(2), "Alarms");
    EXPECT_EQ(factory.window->pageControl()->tabText(3), "Settings (Energy consumption)");

    struct Case {
        LanguageSetting setting;
        int position;
        const char* mainTab;
        const char* alarmsTab;
        const char* firstLog;
    } cases[] = {
        {LanguageSetting::English, 9, "Main", "Alarms", "Read info from device.."},
        {LanguageSetting::Russian, 9, "Главная", "Пороги / Корректировка датчиков", "Получение данных о приборе.."},
        // Auto: captions and log alike follow the system locale.
        {LanguageSetting::Auto, 24, "Главная", "Пороги / Корректировка датчиков", "Получение данных о приборе.."},
        {LanguageSetting::Auto, 9, "Main", "Alarms", "Read info from device.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.setting) * 100 + c.position);
        DeviceBench b({.manufacturing = false, .language = c.setting, .systemLanguagePosition = c.position});
        // The opening reads the radio settings too: the simulated detector
        // sends every minute, so it is offered its Radio page.
        EXPECT_EQ(visibleTabs(*b.window), (QList<int>{0, 2, 4, 7, 9}));
        EXPECT_EQ(b.window->pageControl()->tabText(0), QString::fromUtf8(c.mainTab));
        EXPECT_EQ(b.window->pageControl()->tabText(2), QString::fromUtf8(c.alarmsTab));
        ASSERT_FALSE(b.logTexts().isEmpty());
        EXPECT_EQ(b.logTexts().first(), QString::fromUtf8(c.firstLog));
        EXPECT_FALSE(b.window->mainPage().setSerialButton->isVisibleTo(b.window));
        EXPECT_TRUE(b.window->mainPage().nfcPowerSaveOnButton->isVisibleTo(b.window));
    }
}

TEST(DeviceWindowPages, MainPageAsksOnEveryShow)
{
    DeviceBench b;
    b.takeRequests();
    for (int round = 0; round < 2; ++round) {
        b.window->setActivePage(TMDIChild::PageLog);
        b.window->setActivePage(TMDIChild::PageMain);
        ASSERT_TRUE(b.settle());
        const auto requests = b.takeRequests();
        // 46, and the settings-table read it asks for once that exists.
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests[0].command, 46);
    }
    EXPECT_EQ(b.window->pageTag[TMDIChild::PageSensors], 1);
    b.window->setActivePage(TMDIChild::PageSensors);
    EXPECT_EQ(b.window->pageTag[TMDIChild::PageSensors], 0);
}

TEST(OperationLog, LineFormatAndColours)
{
    VirtualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 5, 3, 7)));
    OperationLog log(clock);
    log.append(LogColour::Black, QStringLiteral("Complete."));
    log.append(LogColour::Red, QStringLiteral("Stop read."));
    log.append(LogColour::Green, QStringLiteral("Done"));
    EXPECT_EQ(log.lines(), (QStringList{"09:05:03.007 -- Complete.", "09:05:03.007 -- Stop read.",
                                        "09:05:03.007 -- Done"}));
    EXPECT_EQ(log.colours(), (QList<LogColour>{LogColour::Black, LogColour::Red, LogColour::Green}));
    EXPECT_EQ(OperationLog::toColor(LogColour::Red), QColor(255, 0, 0));
    EXPECT_EQ(OperationLog::toColor(LogColour::Green), QColor(0, 128, 0));
    EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1);
}

TEST(OperationLog, AWeekOfMonitoringKeepsOnlyTheLatestLinesInView)
{
    // Two lines a sample, every two seconds: the view keeps the last 20,000.
    constexpr int kShown = 20000;
    constexpr int kWritten = kShown + 7;
    VirtualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    OperationLog log(clock);
    for (int i = 0; i < kWritten; ++i)
        log.append(i % 2 == 0 ? LogColour::Black : LogColour::Red, QString::number(i));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), kShown);
    EXPECT_EQ(lines.first(), "09:00:00.000 -- 7");
    EXPECT_EQ(lines.last(), "09:00:00.000 -- " + QString::number(kWritten - 1));
    const auto colours = log.colours();
    ASSERT_EQ(colours.size(), kShown);
    EXPECT_EQ(colours.first(), LogColour::Red); // line 7
    EXPECT_EQ(colours.last(), LogColour::Black);
    EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1);
}

TEST(DeviceWindowDispatch, UnknownAnswerByteRunsNoDecoderAndNoComplete)
{
    DeviceBench b;
    b.takeRequests();
    const int lines = int(b.log().size());
    b.detector.setHandler(2, [](const QByteArray&) { return QByteArray(8, '\x07'); });
    b.window->StopGetData();
    ASSERT_TRUE(b.window->exchange().CR95HF_MakeRequest(2, 1, {}, 0));
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.window->exchange().NumberCommand1byte, 2);
    EXPECT_TRUE(b.logTexts().mid(lines).isEmpty());
}

TEST(DeviceWindowDispatch, AnswerToAnotherCommandIsNeverDecoded)
{
    DeviceBench b;
    b.takeRequests();
    const int lines = int(b.log().size());
    b.detector.state.serial = 999;
    b.detector.faults.answerCommand = 2;
    b.window->mainPage().refreshButton->click();
    ASSERT_TRUE(b.settle());
    const QString retry = QStringLiteral("Device did not respond to the command. Retry.");
    EXPECT_EQ(b.logTexts().mid(lines), (QStringList{"Refresh Device Information..", "Read info from device..", retry,
                                                    retry, retry, retry, retry, "Device not respond!", "Stop read."}));
    EXPECT_EQ(b.window->mainPage().serialBox->text(), "1234");
}

TEST(DeviceWindowClose, StopsEverythingAndLetsGoOfTheReader)
{
    DeviceBench b;
    b.window->mainPage().blinkButton->click();
    b.window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.window.isNull());
    EXPECT_EQ(b.link.closed, 1);
    EXPECT_FALSE(b.t.hid.hasInputHandler(b.link.reader));
    // Whatever was in flight finds no window.
    b.t.clock.advance(5000);
}

} // namespace
} // namespace zt::test

namespace zt::test {
namespace {

TEST(DeviceWindowExchange, UnitBoxesAndSwitchesWaitForTheExchange)
{
    DeviceBench b;
    auto& boxes = alarmsPageOf(*b.window).unitsGroup().boxes;
    b.window->mainPage().blinkButton->click();
    ASSERT_TRUE(b.window->busy());
    for (QComboBox* box : boxes)
        EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(b.window->mainPage().beepSwitch->isEnabled());
    ASSERT_TRUE(b.settle());
    for (QComboBox* box : boxes)
        EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(b.window->mainPage().beepSwitch->isEnabled());
}

} // namespace
} // namespace zt::test
