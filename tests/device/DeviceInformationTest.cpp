#include "assembly/DeviceWindowAssembly.h"
#include "config/AlarmsPage.h"
#include "config/SensorUnitsGroup.h"
#include "device/MainPage.h"
#include "device/ReaderHandOver.h"
#include "nfc/CR95HF.h"
#include "protocol/DeviceInfo.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <ctime>

namespace zt::test {
namespace {

// The computer's time zone for the length of a test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// ---- opening ------------------------------------------------------------------------

TEST(DeviceWindowOpening, ReadsDeviceInformationThenTheSettingsTable)
{
    for (const bool manufacturing : {true, false}) {
        SCOPED_TRACE(manufacturing ? "manufacturing" : "user");
        DeviceBench b({.manufacturing = manufacturing, .open = false});
        b.window->show();
        b.window->FormShow();
        ASSERT_TRUE(b.settle());
        const QList<int> commands = commandsOf(b.takeRequests());
        ASSERT_GE(commands.size(), 2);
        EXPECT_EQ(commands.mid(0, 2), (QList<int>{46, 102}));
        // The settings answer was decoded: the units are known.
        EXPECT_FALSE(alarmsPageOf(*b.window).unitsGroup().SensUnits.isEmpty());
        EXPECT_EQ(b.window->ShowMain, 1);
        EXPECT_EQ(b.window->activePage(), int(TMDIChild::PageMain));
    }
}

TEST(DeviceWindowOpening, StatusReadWaitsForRepliesTheMainWindowStillOwed)
{
    const QByteArray statusRead = cr95hf::readEightBlocks(0, 64);
    for (const bool replyComes : {true, false}) {
        SCOPED_TRACE(replyComes ? "the owed reply comes" : "the owed reply is lost");
        DeviceBench b({.bootloader = true, .open = false});
        // Tag polling's last read went out just before the click.
        b.reader->faults.noReply = !replyComes;
        b.t.hid.writeReport(b.link.reader, cr95hf::systemInformation(64));
        b.link.owed = 1;
        b.window->show();
        b.window->FormShow();
        b.reader->faults.noReply = false;
        EXPECT_FALSE(b.reader->received().contains(statusRead)) << "nothing before the owed reply";
        b.t.clock.advance(replyComes ? 2 : ReaderHandOver::kOwedReplyWaitMs - 1);
        EXPECT_EQ(b.reader->received().contains(statusRead), replyComes);
        b.t.clock.advance(1);
        EXPECT_TRUE(b.reader->received().contains(statusRead));
        // The poll's answer was not taken for the status: the bootloader is seen.
        ASSERT_TRUE(b.settle());
        EXPECT_EQ(b.window->activePage(), int(TMDIChild::PageFirmware));
        EXPECT_TRUE(b.logTexts().contains(QStringLiteral("Bootloader switched.")));
    }
}

TEST(DeviceWindowOpening, StatusReadIgnoresRepliesToOtherFrames)
{
    struct Case {
        const char* hex;
        bool answers;
    } cases[] = {
        {"80120000", false}, // a system information answer
        {"00", false},       // a field-on confirmation
        {"55", false},       // an echo
        {"87", true},        // the reader's error for the read
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(ReaderHandOver::answersBlockRead(QByteArray::fromHex(c.hex)), c.answers);
    }
    QByteArray read = QByteArray::fromHex("8024");
    read.append(QByteArray(35, '\0'));
    EXPECT_TRUE(ReaderHandOver::answersBlockRead(read));
}

// ---- step 13: the production sheet's read ---------------------------------------------

TEST(DeviceInformationDecode, ProductionSheetReadFillsItsColumnAndEnds)
{
    DeviceBench b;
    MainPage& page = b.window->mainPage();
    QStringList column;
    int calls = 0;
    page.setCurrentValuesSink([&](const QStringList& rows) {
        column = rows;
        ++calls;
    });
    page.sensorSerial1Box->setText(QStringLiteral("CO-0042"));
    page.sensorSerial2Box->setText(QStringLiteral("H2S-0043"));

    // What the sheet's chain does: the silent read of 46 ends it.
    const int from = int(b.log().size());
    b.window->FlagCurrentValue = 1;
    b.window->FlagGetInfEcho = true;
    requestsOf(b, [&] { page.CR95HF_GetInfDevice(); });
    EXPECT_EQ(b.window->FlagCurrentValue, 0);
    ASSERT_EQ(calls, 1);
    const QString dateTime =
        page.dateBox->date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
        page.timeBox->time().toString(QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(column, (QStringList{"On", "On", "On", "1.85", "E0022C5A00A1B2C300000000",
                                   "35002E000C51343733383931", dateTime, "CO-0042", "H2S-0043"}));
    // Read silently: the sheet writes its own lines.
    EXPECT_EQ(linesSince(b, from), QStringList{"Read info from device.."});

    // Later answers are the window's own again.
    const int next = int(b.log().size());
    requestsOf(b, [&] { page.refreshButton->click(); });
    EXPECT_EQ(linesSince(b, next),
              (QStringList{"Refresh Device Information..", "Read info from device..", "Complete."}));
    EXPECT_EQ(calls, 1);
}

// ---- step 6 in user mode ---------------------------------------------------------------

TEST(DeviceInformationDecode, LogIntervalSetShownInBothModesFromFive)
{
    struct Case {
        bool manufacturing;
        std::uint8_t logTimeOut;
        bool shown;
    } cases[] = {{false, 15, true}, {false, 5, true}, {false, 4, false}, {true, 15, true}, {true, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.manufacturing).arg(c.logTimeOut).toStdString());
        DeviceBench b({.manufacturing = c.manufacturing, .open = false});
        b.detector.state.LogTimeOut = c.logTimeOut;
        b.open();
        const MainPage& page = b.window->mainPage();
        EXPECT_EQ(page.setLogTimeoutButton->isVisibleTo(b.window), c.shown);
        EXPECT_EQ(page.logTimeoutBox->isEnabled(), c.shown);
    }
}

// ---- firmware numbers of 100 and more --------------------------------------------------

TEST(DeviceInformationDecode, MinorVersionOfHundredOrMoreIsCurrentFirmware)
{
    for (const std::uint8_t minor : {std::uint8_t(100), std::uint8_t(255)}) {
        SCOPED_TRACE(minor);
        DeviceBench b({.manufacturing = false, .open = false});
        b.detector.state.sw_min = minor;
        b.open();
        EXPECT_EQ(b.window->SWVer, minor);
        EXPECT_EQ(b.window->VerControl, 0);
        EXPECT_EQ(b.window->mainPage().versionValue->text(), QStringLiteral("1.%1").arg(minor));
        EXPECT_TRUE(b.window->mainPage().nfcPowerSaveOnButton->isVisibleTo(b.window));
    }
}

// ---- the detector clock in a spring-forward gap ----------------------------------------

TEST(DetectorClockGap, TimeTheComputerSkipsIsSentAndShown)
{
    ScopedTimeZone zone("Europe/Berlin");
    const QDate date(2026, 3, 29);
    const QTime time(2, 30, 0);
    // The computer's zone really skips it.
    const QDateTime local(date, time);
    ASSERT_TRUE(!local.isValid() || local.time() != time);
    const std::uint32_t value = std::uint32_t(QDate(1970, 1, 1).daysTo(date)) * 86400U + 2U * 3600U + 30U * 60U;

    DeviceBench b;
    MainPage& page = b.window->mainPage();
    page.dateBox->setDate(date);
    page.timeBox->setTime(time);
    const auto r = requestsOf(b, [&] { page.setTimeButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 3);
    EXPECT_EQ(r[0].payload, devinfo::encodeSetTime(value, 0));
    EXPECT_TRUE(redLinesOf(*b.window).isEmpty()) << redLinesOf(*b.window).join(QStringLiteral(" | ")).toStdString();

    // The detector's clock, now in the gap, is shown as it is.
    requestsOf(b, [&] { page.refreshButton->click(); });
    EXPECT_EQ(page.dateBox->date(), date);
    EXPECT_EQ(page.timeBox->time().hour(), 2);
    EXPECT_EQ(page.timeBox->time().minute(), 30);
}

// ---- chains and refusals ---------------------------------------------------------------

TEST(RequestRefusals, ChainReachingACommandWithoutABuilderSaysSo)
{
    struct Case {
        LanguageSetting language;
        bool manufacturing;
        const char* line;
    } cases[] = {
        {LanguageSetting::English, true, "Command 250 cannot be sent from this window. Stop."},
        {LanguageSetting::Russian, false, "Команда 250 не может быть отправлена из этого окна. Остановлено."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DeviceBench b({.manufacturing = c.manufacturing, .language = c.language});
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { b.window->sendByBuilder(250); }).isEmpty());
        EXPECT_EQ(linesSince(b, from), QStringList{QString::fromUtf8(c.line)});
        EXPECT_EQ(b.window->operationLog().colours().last(), LogColour::Red);
    }
}

TEST(RequestRefusals, OversizedPayloadLeavesAnOutcomeLine)
{
    DeviceBench b;
    const int from = int(b.log().size());
    bool sent = true;
    EXPECT_TRUE(requestsOf(b, [&] { sent = b.window->sendRequest(6, QByteArray(238, '\0')); }).isEmpty());
    EXPECT_FALSE(sent);
    EXPECT_EQ(linesSince(b, from),
              QStringList{"Command 6 not sent: its data (238 bytes) do not fit into one request."});
    EXPECT_EQ(b.window->operationLog().colours().last(), LogColour::Red);
    EXPECT_FALSE(b.window->busy());
    // The largest payload that fits goes out.
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendRequest(6, QByteArray(237, '\0')); })), QList<int>{6});
}

} // namespace
} // namespace zt::test
