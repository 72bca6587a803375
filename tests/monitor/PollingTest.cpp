/*
 * Checks the periodic sensor reading of a device window's Monitoring page: when command 20 goes
 * out, and how it pauses for other commands, resumes, stops, and reads its interval and averaging
 * settings. Each test builds a MonitorBench, presses buttons or calls page slots, moves the fake
 * clock, and then checks the commands sent, the log lines, the window and page flags, and the poll
 * and autosave timers. The Polling fixture opens the page and drains its commands first. Its log
 * cursor lets each test compare only the lines its own steps added.
 */
#include "assembly/DeviceWindowAssembly.h"
#include "device/MainPage.h"
#include "monitor/MonitorBench.h"
#include "nfc/CR95HF.h"
#include "platform/Clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

namespace zt::test {
namespace {

// Command codes are compared with what takeCommands reports as sent; the blink button's click is
// what produces kBlink.
constexpr int kGetDataSensors = 20;
constexpr int kBlink = 39;

// A window with the Monitoring page shown and nothing in flight.
struct Polling : ::testing::Test {
    // Opening the page sends commands of its own; draining them here means a later takeCommands
    // lists only what the test caused.
    Polling()
    {
        b.showPage();
        b.takeCommands();
    }
    MonitoringPage& page() { return b.page(); }
    QStringList newLog()
    {
        const QStringList all = b.logTexts();
        const QStringList out = all.mid(seen);
        seen = int(all.size());
        return out;
    }
    // Marks every line logged so far as seen, without returning them.
    void skipLog() { seen = int(b.logTexts().size()); }
    MonitorBench b;
    int seen = 0;
};

TEST_F(Polling, FirstRequestGoesOutAtOnce)
{
    skipLog();
    // Set beforehand so the check below shows that pollData clears it.
    b.window->FlagStartGetLog = 1; // a log read was under way
    const std::int64_t before = b.t.clock.nowMs();
    b.pollData();
    EXPECT_EQ(b.window->FlagStartGetLog, 0);
    // The unchanged clock shows the first request leaves without waiting for a timer tick.
    EXPECT_EQ(b.t.clock.nowMs(), before);
    EXPECT_TRUE(b.window->busy());
    EXPECT_EQ(b.window->exchange().command(), kGetDataSensors);
    EXPECT_EQ(b.window->exchange().CountBlockRead, 4);
    // The timer is off while the exchange runs.
    EXPECT_FALSE(page().TimerForGetDataSensors().isActive());
    EXPECT_EQ(newLog(), (QStringList{"Start Monitoring..", "Get Data.."}));
    // StartMon and StopMon swap while polling runs; StopEndsPolling checks they swap back on Stop.
    EXPECT_EQ(b.window->StartMon, 0);
    EXPECT_EQ(b.page().StopMon, 1);
    EXPECT_EQ(b.window->flagStopGetData, 0);
    // The averaging count is locked while monitoring and unlocked again by Stop.
    EXPECT_FALSE(page().averagePointsEdit->isEnabled());
    EXPECT_TRUE(page().AutosaveMonitoring().isActive());

    // nextSample runs the clock until one more answer has been taken; i_for_mon counts those
    // samples.
    ASSERT_TRUE(b.nextSample());
    EXPECT_EQ(b.takeCommands(), QList<int>{kGetDataSensors});
    EXPECT_EQ(newLog(), QStringList{"Complete."});
    EXPECT_EQ(page().i_for_mon, 1);
    EXPECT_TRUE(page().TimerForGetDataSensors().isActive());
    // Matches the default poll frequency of 5 under the rule seen in PollFrequencyEdit, where the
    // interval is PollFreq times 1000 ms.
    EXPECT_EQ(page().TimerForGetDataSensors().interval(), 5000);
    EXPECT_EQ(b.window->StopTimerForGetDataSensors, 0);
}

TEST_F(Polling, OneRequestPerIntervalAfterEachAnswer)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    b.takeCommands();
    // The pause counts from the end of the exchange.
    b.t.clock.advance(4999);
    EXPECT_FALSE(b.window->busy());
    b.t.clock.advance(1);
    EXPECT_TRUE(b.window->busy());
    EXPECT_EQ(b.window->exchange().command(), kGetDataSensors);
    ASSERT_TRUE(b.nextSample());
    ASSERT_TRUE(b.nextSample());
    EXPECT_EQ(b.takeCommands(), (QList<int>{kGetDataSensors, kGetDataSensors}));
    EXPECT_EQ(page().i_for_mon, 3);
    // Each sample adds one point to the chart's first series, so three samples give three points.
    EXPECT_EQ(page().chart().pointCount(0), 3);
}

TEST_F(Polling, AnotherCommandPausesPollingAndItsCompletionResumesIt)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    b.takeCommands();
    skipLog();

    // Blink while polling is idle between ticks: it raises the stop flags and halts both timers
    // before its own exchange starts.
    b.window->mainPage().blinkButton->click();
    EXPECT_EQ(b.window->flagStopGetData, 1);
    EXPECT_EQ(b.window->StopTimerForGetDataSensors, 1);
    EXPECT_FALSE(page().TimerForGetDataSensors().isActive());
    EXPECT_FALSE(page().AutosaveMonitoring().isActive());
    // settle runs the clock until the window has nothing left in flight.
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.takeCommands(), QList<int>{kBlink});
    EXPECT_EQ(newLog(), (QStringList{"Blink..", "Complete."}));

    // The re-arm hook of the dispatch's common tail.
    EXPECT_EQ(b.window->flagStopGetData, 0);
    EXPECT_EQ(b.window->StopTimerForGetDataSensors, 0);
    EXPECT_TRUE(page().TimerForGetDataSensors().isActive());
    EXPECT_TRUE(page().AutosaveMonitoring().isActive());
    EXPECT_FALSE(page().averagePointsEdit->isEnabled());
    // The re-armed timer counts a fresh 5000 ms from the Blink's completion, so 4999 ms later no
    // poll has been sent yet.
    b.t.clock.advance(4999);
    EXPECT_FALSE(b.window->busy());
    ASSERT_TRUE(b.nextSample());
    EXPECT_EQ(b.takeCommands(), QList<int>{kGetDataSensors});
}

TEST_F(Polling, AnotherCommandReplacesARunningPoll)
{
    b.pollData();
    // The poll is caught mid-request so that Blink has to take over an exchange that is already
    // running.
    b.t.clock.advance(100); // the poll's request message is being written
    ASSERT_TRUE(b.window->busy());
    b.window->mainPage().blinkButton->click();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.takeCommands(), QList<int>{kBlink});
    // The interrupted poll yields no sample and is not listed among the sent commands; the next
    // tick still polls.
    EXPECT_EQ(page().i_for_mon, 0);
    ASSERT_TRUE(b.nextSample());
    EXPECT_EQ(b.takeCommands(), QList<int>{kGetDataSensors});
}

TEST_F(Polling, APageChainInProgressKeepsPollingPaused)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    // Marks a page chain as still running, so the completion of Blink skips the re-arm and no tick
    // comes even after a minute.
    b.window->EndComm = 1;
    b.window->mainPage().blinkButton->click();
    ASSERT_TRUE(b.settle());
    b.takeCommands();
    EXPECT_FALSE(page().TimerForGetDataSensors().isActive());
    b.t.clock.advance(60000);
    EXPECT_TRUE(b.takeCommands().isEmpty());
    // "Poll Data" starts it again.
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    EXPECT_EQ(b.takeCommands(), QList<int>{kGetDataSensors});
}

TEST_F(Polling, StopEndsPolling)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    b.takeCommands();
    skipLog();
    // Stop turns off both timers and leaves flagStopGetData raised, which is why the later Blink
    // does not re-arm polling.
    page().stopButton->click();
    EXPECT_EQ(newLog(), QStringList{"Stop Monitoring."});
    EXPECT_EQ(b.window->StartMon, 1);
    EXPECT_EQ(b.page().StopMon, 0);
    EXPECT_EQ(b.window->flagStopGetData, 1);
    EXPECT_TRUE(page().averagePointsEdit->isEnabled());
    EXPECT_FALSE(page().TimerForGetDataSensors().isActive());
    EXPECT_FALSE(page().AutosaveMonitoring().isActive());
    // Another command no longer brings it back.
    b.window->mainPage().blinkButton->click();
    ASSERT_TRUE(b.settle());
    b.t.clock.advance(60000);
    EXPECT_EQ(b.takeCommands(), QList<int>{kBlink});
    // The count stays at the one sample taken before Stop.
    EXPECT_EQ(page().i_for_mon, 1);
}

TEST_F(Polling, ADetectorThatStopsAnsweringStopsPollingUntilPollData)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    // With the detector never ready, the exchange gives up after at most 120 s of fake time and
    // logs the timeout line.
    b.detector.faults.neverReady = true;
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.logTexts().contains("Device not respond!"); }, 120000));
    ASSERT_TRUE(b.settle());
    EXPECT_FALSE(page().TimerForGetDataSensors().isActive());
    b.takeCommands();
    b.t.clock.advance(60000);
    EXPECT_TRUE(b.takeCommands().isEmpty());
    // The window stays usable after the timeout, and polling is off until Poll Data is pressed
    // again.
    EXPECT_TRUE(b.window->isEnabled());

    b.detector.faults.neverReady = false;
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    // Counting resumes from the earlier sample instead of restarting at zero.
    EXPECT_EQ(page().i_for_mon, 2);
}

TEST_F(Polling, PollFrequencyEdit)
{
    // text is what is typed, shown is what the field holds afterwards, and the last two fields are
    // the expected PollFreq and timer interval.
    struct Case {
        const char* text;
        const char* shown;
        int PollFreq;
        int intervalMs;
    } cases[] = {
        {"7", "7", 7, 7000},
        {"", "2", 2, 2000},
        {"1", "2", 2, 2000},
        {"0", "2", 2, 2000},
        {"-5", "2", 2, 2000},
        {"2", "2", 2, 2000},
        {"9999", "9999", 9999, 9999000},
        {"12345678", "12345678", 12345678, 2147483647}, // no upper bound; the interval saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the same valid value, so every typed text is a change from 5.
        page().pollFrequencyEdit->setText(QStringLiteral("5"));
        // Values under 2, including empty and negative, are replaced by 2 and the field is
        // rewritten; 12345678 s times 1000 exceeds an int, so the interval is held at 2147483647.
        page().pollFrequencyEdit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(page().pollFrequencyEdit->text(), c.shown);
        EXPECT_EQ(b.page().PollFreq, c.PollFreq);
        EXPECT_EQ(page().TimerForGetDataSensors().interval(), c.intervalMs);
    }
    // None of these inputs raises a prompt, even when it is corrected.
    EXPECT_TRUE(b.t.prompts.messages().isEmpty());
}

TEST_F(Polling, PollFrequencyThatIsNotAWholeNumberChangesNothing)
{
    page().pollFrequencyEdit->setText(QStringLiteral("3"));
    // A comma value is not a whole number: a prompt is shown and both PollFreq and the interval
    // keep the earlier 3.
    page().pollFrequencyEdit->setText(QStringLiteral("2,5"));
    EXPECT_EQ(b.t.prompts.messages(), QStringList{"'2,5' is not a valid integer value"});
    EXPECT_EQ(b.page().PollFreq, 3);
    EXPECT_EQ(page().TimerForGetDataSensors().interval(), 3000);
}

TEST_F(Polling, NewPollFrequencyTakesEffectOnTheRunningTimer)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    // The change applies to the timer that is already running: it fires after 3000 ms, not the
    // 5000 ms it was started with.
    page().pollFrequencyEdit->setText(QStringLiteral("3"));
    b.t.clock.advance(2999);
    EXPECT_FALSE(b.window->busy());
    b.t.clock.advance(1);
    EXPECT_TRUE(b.window->busy());
}

TEST_F(Polling, TimeBaseRestartsOnlyWhenAsked)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    // TimePollData is the base and timedouble is the number of seconds since it, so the first
    // sample is under 1 s and the next one comes after the 5 s interval.
    const QDateTime base = page().TimePollData;
    EXPECT_LT(page().timedouble, 1.0);
    ASSERT_TRUE(b.nextSample());
    EXPECT_GT(page().timedouble, 5.0);

    // Stop and Poll Data again: the seconds go on from the same start.
    page().stopButton->click();
    b.t.clock.advance(100000);
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    EXPECT_EQ(page().TimePollData, base);
    EXPECT_GT(page().timedouble, 100.0);

    // Choosing "Seconds After Start" restarts it with the next sample.
    page().RadioButton2->click();
    page().RadioButton1->click();
    EXPECT_EQ(b.window->FlagMonitoring, 1);
    ASSERT_TRUE(b.nextSample());
    EXPECT_GT(page().TimePollData, base);
    EXPECT_LT(page().timedouble, 1.0);
    EXPECT_EQ(b.window->FlagMonitoring, 0);
}

TEST_F(Polling, ASampleTakenOutsidePollingStillGetsATimeBase)
{
    // What the gas calibration does on another page: command 20 directly.
    b.window->flagStopGetData = 1;
    page().CR95HF_GetDataSensors();
    ASSERT_TRUE(b.settle());
    ASSERT_EQ(page().i_for_mon, 1);
    // Even this lone sample sets a base, and reports less than 1 s since it.
    EXPECT_LT(page().timedouble, 1.0);
    EXPECT_EQ(b.window->FlagMonitoring, 0);
    // Nothing starts polling.
    EXPECT_FALSE(page().TimerForGetDataSensors().isActive());
    b.t.clock.advance(60000);
    // Only the single direct request is ever sent, even a minute later.
    EXPECT_EQ(b.takeCommands(), QList<int>{kGetDataSensors});
}

TEST_F(Polling, ClosingTheWindowStopsTheTimers)
{
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    // Closing stops both timers, and no command follows in the next 120 s.
    b.window->close();
    EXPECT_FALSE(page().TimerForGetDataSensors().isActive());
    EXPECT_FALSE(page().AutosaveMonitoring().isActive());
    b.takeCommands();
    b.t.clock.advance(120000);
    EXPECT_TRUE(b.takeCommands().isEmpty());
}

// A poll that comes while a page refresh reads the coefficient image (nine
// groups, the first read finding the answer not ready) must leave that read
// whole, and polling must go on once the refresh is done.
TEST(PollingDuringAPageRefresh, TheRefreshCompletesWholeAndPollingResumes)
{
    // In one pass the poll timer is left running; in the other its slot is called directly while
    // group 2 of command 5 waits for its reply.
    enum class Poll { TimerRunningOn, TickWhileAGroupIsRead };
    for (const Poll how : {Poll::TimerRunningOn, Poll::TickWhileAGroupIsRead}) {
        SCOPED_TRACE(int(how));
        MonitorBench b;
        MonitoringPage& page = b.page();
        // Coefficients that only the last groups of the answer carry.
        for (std::size_t i = 9; i < 14; ++i)
            b.detector.state.coefficients.h2s[i] = float(i) + 1.5f;
        // A 2 s interval lets ticks land while the refresh is still running.
        page.pollFrequencyEdit->setText(QStringLiteral("2"));
        b.pollData();
        ASSERT_TRUE(b.nextSample());
        b.takeCommands();
        // Only the first read of the refresh finds the answer not ready.
        b.detector.faults.notReadyReads = 1;
        const int samples = page.i_for_mon;

        // The factory Alarms page refreshes thresholds, settings, coefficients.
        b.window->setActivePage(TMDIChild::PageAlarms);
        if (how == Poll::TickWhileAGroupIsRead) {
            const MailboxExchange& ex = b.window->exchange();
            ASSERT_TRUE(b.t.clock.runUntil(
                [&] { return ex.command() == 5 && ex.CounterBuffGet == 2 && ex.waitingForReply(); }, 30000));
            const int lines = int(b.logTexts().size());
            // The tick must leave the running read untouched: still command 5, still 9 blocks, no
            // log line, and it only stops the timer and raises the stop flag.
            page.TimerForGetDataSensorsTimer();
            EXPECT_EQ(ex.CountBlockRead, 9);
            EXPECT_EQ(ex.command(), 5);
            EXPECT_TRUE(b.window->busy());
            EXPECT_EQ(b.window->StopTimerForGetDataSensors, 1);
            EXPECT_FALSE(page.TimerForGetDataSensors().isActive());
            EXPECT_EQ(int(b.logTexts().size()), lines);
        }
        // A new sample means polling restarted once the refresh finished.
        ASSERT_TRUE(b.t.clock.runUntil([&] { return page.i_for_mon > samples; }, 60000));

        const QList<int> sent = b.takeCommands();
        // The refresh commands go out in their order, and only then does the poll follow.
        EXPECT_EQ(sent.mid(0, 4), (QList<int>{16, 102, 5, 20}));
        ASSERT_EQ(b.window->RemCoefH2S.size(), 14);
        // The last five entries carry the values set above with a comma decimal point; e.g. index
        // 9 gives 10.5, shown as "10,5".
        EXPECT_EQ(b.window->RemCoefH2S.mid(9), (QStringList{"10,5", "11,5", "12,5", "13,5", "14,5"}));
        EXPECT_FALSE(b.logTexts().contains("Device not respond!"));
        // And it goes on sampling.
        ASSERT_TRUE(b.nextSample());
    }
}

// A command whose answer starts the next read of its page must not re-arm
// polling under that read: the autosave and the poll wait for its end.
TEST(PollingDuringAPageRefresh, PollingStaysPausedUntilTheChainsLastAnswer)
{
    MonitorBench b;
    b.pollData();
    ASSERT_TRUE(b.nextSample());
    b.window->setActivePage(TMDIChild::PageAlarms);
    // The settings answer sends the coefficient read.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return b.window->exchange().command() == 5; }, 30000));
    EXPECT_TRUE(b.window->busy());
    EXPECT_FALSE(b.page().TimerForGetDataSensors().isActive());
    EXPECT_FALSE(b.page().AutosaveMonitoring().isActive());
    EXPECT_EQ(b.window->StopTimerForGetDataSensors, 1);
    // Both timers come back only when the exchange has gone idle at the end of the chain.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !b.window->busy(); }, 30000));
    EXPECT_TRUE(b.page().TimerForGetDataSensors().isActive());
    EXPECT_TRUE(b.page().AutosaveMonitoring().isActive());
}

TEST(PollingWindows, EachWindowKeepsItsOwnLiveData)
{
    // A second reader with another detector, in the same program.
    MonitorBench b;
    // The second window shares the bench's context, clock and HID hub, but has its own tag,
    // detector and reader.
    sim::SimTag tag2;
    sim::SimDetectorFirmware detector2{b.t.clock};
    detector2.state.liveMoves = false;
    detector2.state.serial = 5678;
    sim::SimReader& reader2 = b.t.hid.plugReader(false);
    reader2.setTag(&tag2, &detector2);
    (void)reader2.handle(cr95hf::fieldOn(64));
    b.t.hid.checkOut(reader2.instanceId());
    FakeMainWindow link2;
    link2.reader = reader2.instanceId();
    std::unique_ptr<TMDIChild> window2{createDeviceWindow(b.t.ctx, link2)};
    window2->show();
    window2->FormShow();
    // Waits until the second window has finished opening and has read its own serial 5678.
    ASSERT_TRUE(b.t.clock.runUntil([&] { return !window2->busy() && window2->GetInfDeviceS.sn == 5678; }, 60000));

    b.detector.state.live.O2 = 209;  // oxygen detector in air
    detector2.state.live.O2 = 0;     // a gas detector with no oxygen
    detector2.state.live.CO = 1234;
    b.pollData();
    monitoringPageOf(*window2).pollButton->click();
    ASSERT_TRUE(b.t.clock.runUntil(
        [&] { return b.page().i_for_mon >= 2 && monitoringPageOf(*window2).i_for_mon >= 2; }, 60000));

    EXPECT_EQ(b.page().GetDataSensorsS.O2, 209);
    EXPECT_EQ(b.page().GetDataSensorsS.CO, 0);
    // Oxygen 209 is taken as 20.9, while the second window's 0 stays 0.0, so neither window's
    // answer leaks into the other.
    EXPECT_FLOAT_EQ(b.page().O2_Calc_InitAmp, 20.9f);
    EXPECT_EQ(monitoringPageOf(*window2).GetDataSensorsS.O2, 0);
    EXPECT_EQ(monitoringPageOf(*window2).GetDataSensorsS.CO, 1234);
    EXPECT_FLOAT_EQ(monitoringPageOf(*window2).O2_Calc_InitAmp, 0.0f);
}

TEST_F(Polling, AverageCountThatCannotBeUsedKeepsTheLastGoodOne)
{
    // Zero is rejected when Poll Data reads the field, and the log line below shows that 5 is used
    // in its place.
    page().averagePointsEdit->setText(QStringLiteral("0"));
    skipLog();
    b.window->EndComm = 1; // no re-arm: the window keeps filling
    b.detector.state.live.O2Volt = 100;
    b.pollData();
    // The warning is the second new line, after "Start Monitoring..".
    EXPECT_EQ(newLog().value(1), "Average Points Count: '0' is not a whole number of at least 1; 5 is used.");
    ASSERT_TRUE(b.nextSample());
    // Along with the first sample, these give seven samples, each with a different O2Volt.
    for (int v : {200, 300, 400, 500, 600, 700}) {
        b.detector.state.live.O2Volt = std::uint16_t(v);
        ASSERT_TRUE(b.nextSample());
    }
    // The seventh sample with a window of five.
    EXPECT_TRUE(page().averageLabel->text().startsWith("O2/E-Chem(ADC): 420,0 "));
}

} // namespace
} // namespace zt::test
