/*
 * Reads the detector's data log in the order of its phases. A read starts by asking for the write
 * address, then switches the detector into its bootloader, then requests the walk's blocks one at
 * a time, and on completion leaves the bootloader. Each window callback (decoder, step handler,
 * timer, switch callback) first checks `m_phase`, so a reply or tick that belongs to a stopped or
 * finished read does nothing. The watchdog is restarted at every step of progress. `m_held` and
 * `m_handOver` keep the window's long operation matched to the read: LogRead while reading,
 * BootloaderSession after a stop, none once the application runs.
 */
#include "logs/LogRetrieval.h"

#include "bootloader/BootloaderSwitch.h"
#include "device/MainPage.h"
#include "device/TMDIChild.h"
#include "logs/LogDecoder.h"
#include "nfc/CommandCatalogue.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "protocol/LittleEndian.h"

#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

#include <algorithm>

namespace zt {
namespace {

// Blocks the walk from `start` takes before it completes.
int walkLength(const logblk::WalkStart& start, std::uint32_t L, logblk::Direction direction)
{
    // `done` counts the block being left, so the first block counts as 1. If `afterBlock` reports
    // completion straight after `firstBlock`, the result is 1. The loop ends only when
    // `afterBlock` reports `complete`.
    int block = start.firstBlock;
    for (int done = 1;; ++done) {
        const logblk::WalkStep step = logblk::afterBlock(block, L, direction, start.wholeRing, done);
        if (step.complete)
            return done;
        block = step.next;
    }
}

} // namespace

LogRetrieval::LogRetrieval(TMDIChild& window, LogDecoder& decoder, QProgressBar& progress)
    : w(window), m_decoder(decoder), m_progress(progress), m_boot(BootloaderSwitch::of(window)),
      m_timer(window.context().clock->createTimer()), m_watchdog(window.context().clock->createTimer())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kBlockTimerMs);
    // Both timeouts run inside `w.asOperation`, so a tick acts in the window's operation context
    // like a button click.
    m_timer->onTimeout = [this] { w.asOperation([this] { TimerForGetLogTimer(); }); };
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(kWatchdogMs);
    m_watchdog->onTimeout = [this] { w.asOperation([this] { stopRead(StopCause::Watchdog); }); };

    // The window routes the address answer, each block answer, the step after a block, and the
    // command builders for 51 and 19 to this object. It also routes every exchange give-up, form
    // show and form close here.
    w.setDecoder(commands::Decoder::AnswerGetLastLogAddr, [this] { AnswerGetLastLogAddr(); });
    w.setDecoder(commands::Decoder::LogBlock, [this] { decodeBlock(); });
    w.setStepHandler(commands::Step::LogContinuation, [this](const commands::CommandInfo&) { continueAfterBlock(); });
    w.setBuilder(cmd::kGetLastLogAddr, [this] { CR95HF_GetLastLogAddr(cmd::kGetLastLogAddr); });
    w.setBuilder(cmd::kClearLog, [this] { CR95HF_ClearLog(); });
    w.addGiveUpHandler([this] { exchangeGaveUp(); });
    w.addFormShowHandler([this] { resetOnShow(); });
    w.addFormCloseHandler([this] {
        m_timer->stop();
        m_watchdog->stop();
    });
    // `takeOperation` sets `m_handOver` only around its `endOperation` call. This handler
    // therefore begins the handed-over kind from the end signal raised there, and does nothing for
    // any other operation change.
    QObject::connect(&w, &TMDIChild::operationChanged, &m_progress, [this](bool running) {
        if (running || !m_handOver)
            return;
        // Begun from the end signal, before the ended operation re-runs a
        // page show it held back: that show would send into the bootloader.
        const OperationKind next = *m_handOver;
        m_handOver.reset();
        // If the window refuses the new operation, `m_held` stays empty and the read holds
        // nothing.
        if (w.beginOperation(next, stopControls(next)))
            m_held = next;
    });
    QObject::connect(w.pageControl(), &QTabWidget::currentChanged, &m_progress, [this](int) { pageShown(); });

    // Each switch callback keeps the handler already installed and calls it first, so earlier
    // listeners still run before this read reacts.
    auto previousReady = std::move(m_boot.logContinuation);
    m_boot.logContinuation = [this, previousReady] {
        if (previousReady)
            previousReady();
        bootloaderReady();
    };
    auto previousGaveUp = std::move(m_boot.onGaveUp);
    m_boot.onGaveUp = [this, previousGaveUp] {
        if (previousGaveUp)
            previousGaveUp();
        bootloaderGaveUp();
    };
    auto previousExitEnded = std::move(m_boot.exitEnded);
    m_boot.exitEnded = [this, previousExitEnded](bool left) {
        if (previousExitEnded)
            previousExitEnded(left);
        exitEnded(left);
    };
}

LogRetrieval::~LogRetrieval() = default;

void LogRetrieval::setControls(QWidget* receive, QWidget* stop, QLabel* records)
{
    m_receive = receive;
    m_stop = stop;
    m_records = records;
}

// Only the flags are cleared on a page show. `m_phase`, `m_held` and the progress counters are
// left as they are.
void LogRetrieval::resetOnShow()
{
    FlagStopLog = 0;
    LogBootloadedMode = 0;
    FlagPastToNowLog = 0;
    FlagNowToPastLog = 0;
}

logblk::Direction LogRetrieval::direction() const
{
    // Only `FlagNowToPastLog == 1` selects NowToPast. With both flags zero, as after `resetOnShow`
    // or `complete`, the direction is PastToNow.
    return FlagNowToPastLog == 1 ? logblk::Direction::NowToPast : logblk::Direction::PastToNow;
}

void LogRetrieval::setPhase(Phase p)
{
    m_phase = p;
    if (onStateChanged)
        onStateChanged();
}

// "Stop" stays usable in every held operation. In a bootloader session, "Receive Log From Device"
// and the firmware page's "RunFirmware" also stay usable, since those two leave the session.
std::vector<QWidget*> LogRetrieval::stopControls(OperationKind kind) const
{
    std::vector<QWidget*> controls{m_stop};
    if (kind == OperationKind::BootloaderSession) {
        controls.push_back(m_receive);
        if (QWidget* firmware = w.page(TMDIChild::PageFirmware))
            controls.push_back(firmware->findChild<QWidget*>(QStringLiteral("RunFirmware")));
    }
    return controls;
}

// A kind recorded in `m_held` that the window is no longer running does not count as owned.
bool LogRetrieval::ownsOperation() const { return m_held && w.runningOperation() == m_held; }

bool LogRetrieval::holdsBootloaderSession() const
{
    return m_held == OperationKind::BootloaderSession && ownsOperation();
}

// If this object already owns the requested kind, nothing happens. If it owns a different one,
// that one is ended and the `operationChanged` handler begins `kind`. If it owns none, a stale
// `m_held` is dropped and `kind`, if any, is begun directly.
void LogRetrieval::takeOperation(std::optional<OperationKind> kind)
{
    if (m_held == kind && ownsOperation())
        return;
    if (ownsOperation()) {
        m_handOver = kind;
        const OperationKind ending = *m_held;
        m_held.reset();
        w.endOperation(ending);
        // This clears the request even if no end signal reached the handler.
        m_handOver.reset();
        return;
    }
    m_held.reset();
    if (kind && w.beginOperation(*kind, stopControls(*kind)))
        m_held = kind;
}

void LogRetrieval::Button50Click(bool pastToNow)
{
    if (m_phase == Phase::Exiting) {
        w.ProgramLog(LogColour::Black, QStringLiteral("The detector is starting its application: try again in a moment."),
                     QStringLiteral("Прибор запускает прошивку: повторите через несколько секунд."));
        return;
    }
    if (reading()) {
        // The read holds the detector; a second start would send a mailbox
        // request into its bootloader.
        w.ProgramLog(LogColour::Black, QStringLiteral("The log is being read: \"Stop\" stops it."),
                     QStringLiteral("Идёт считывание лога: «Остановить» останавливает его."));
        return;
    }
    // A stop during the address request left the application running and read no block, so the
    // next click starts a new read. For example, a stop in Blocks or Switching continues.
    const bool continuing = m_phase == Phase::Stopped && m_stoppedIn != Phase::Address;
    // A session held while the phase is not Stopped comes from an exit that was not confirmed.
    // Only "Run Firmware" resolves it.
    if (holdsBootloaderSession() && !continuing) {
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("The detector may still be in its bootloader: \"Run Firmware\" starts its "
                                    "application, then the log can be read."),
                     QStringLiteral("Прибор может оставаться в режиме бутлоадера: «Запустить прошивку» запустит его "
                                    "прошивку, затем лог можно считать."));
        return;
    }
    if (w.operationRunning() && !ownsOperation()) {
        w.refuseWhileOperation();
        return;
    }
    takeOperation(OperationKind::LogRead);
    // The window may refuse LogRead, and then nothing further is changed.
    if (!ownsOperation())
        return;

    m_pastToNowChecked = pastToNow;
    w.mainPage().setAutoRefreshTag(0);
    if (!m_decoder.layoutSelected())
        m_decoder.selectLayout();
    w.FlagMonitoring = 1;
    LogBootloadedMode = 1;
    MailboxExchange& ex = w.exchange();
    // Switching to the log tick changes how the mailbox timer paces the exchange.
    ex.Timer4().setInterval(MailboxExchange::kLogTickMs);
    ex.FlagGetLogBoot = 0;

    if (continuing) {
        // The rows read before the stop stay: the finished table is the
        // whole read, whatever stopped it on the way.
        continueRead();
        return;
    }
    // A new read starts from empty counters and an empty chart. The watchdog covers the address
    // request too.
    m_decoder.clearChart();
    m_decoder.CounterNumbering = 0;
    m_timer->stop();
    FlagStopLog = 0;
    LastLogAddr = 0;
    m_blocksRead = 0;
    m_blocksToRead = 0;
    showProgress();
    setPhase(Phase::Address);
    m_watchdog->start();
    w.asOperation([this] { CR95HF_GetLastLogAddr(cmd::kGetLastLogAddr); });
}

void LogRetrieval::continueRead()
{
    FlagStopLog = 0;
    w.FlagStartGetLog = 1;
    w.ProgramLog(LogColour::Black, QStringLiteral("Continue Get Log.."), QStringLiteral("Проджение считывания лога.."));
    m_watchdog->start();
    // If the bootloader's idle marker is still seen, the switch is skipped and the block loop
    // resumes at `CounterBlocksLog`.
    if (m_boot.idleMarkerSeen()) {
        setPhase(Phase::Blocks);
        m_timer->start();
        return;
    }
    // The application may run again ("Run Firmware", or a switch that never
    // finished): the bootloader is entered again before any block frame.
    setPhase(Phase::Switching);
    w.claimReader([this] {
        // A stop may come before the reader is handed back. The phase check keeps such a stopped
        // read from starting the switch.
        if (m_phase == Phase::Switching)
            m_boot.startForLog();
    });
}

void LogRetrieval::CR95HF_GetLastLogAddr(int command)
{
    w.StopGetData();
    m_decoder.NumRecordsLog = 0;
    w.sendRequest(command);
}

void LogRetrieval::AnswerGetLastLogAddr()
{
    if (m_phase != Phase::Address) {
        // No read asked for it: nothing follows, so nothing stays busy.
        w.exchange().clearBusy();
        return;
    }
    FlagStopLog = 0;
    // The write address is the little-endian 32-bit value at offset 0 of the answer payload.
    LastLogAddr = le::u32(w.exchange().answerPayload(), 0);
    m_decoder.i_for_log = 1;
    // Exactly one direction flag is set here, from the radio button captured at the click.
    FlagPastToNowLog = m_pastToNowChecked ? 1 : 0;
    FlagNowToPastLog = m_pastToNowChecked ? 0 : 1;
    // The walk, its first block, and whether it covers the whole ring all follow from the write
    // address and the direction. `walkLength` fixes the progress maximum before any block is read.
    const logblk::WalkStart start = logblk::startOfWalk(LastLogAddr, direction());
    CounterBlocksLog = start.firstBlock;
    m_wholeRing = start.wholeRing;
    m_blocksRead = 0;
    m_crcRepeats = 0;
    m_blocksToRead = walkLength(start, LastLogAddr, direction());
    showProgress();
    if (m_wholeRing)
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("Log write address %1 lies outside the data log: the whole log is read.")
                         .arg(LastLogAddr),
                     QStringLiteral("Адрес записи лога %1 вне области лога: считывается весь лог.").arg(LastLogAddr));
    w.FlagStartGetLog = 1;
    setPhase(Phase::Switching);
    m_watchdog->start();
    // The switch answers through `bootloaderReady` or `bootloaderGaveUp`.
    m_boot.startForLog();
    w.ProgramLog(LogColour::Black, QStringLiteral("Start Get Log..."), QStringLiteral("Считывание лога.."));
    FlagStartLog = 0;
}

void LogRetrieval::bootloaderReady()
{
    // Block reading starts only if this read asked for the switch, the page has not been re-shown
    // since the click (`LogBootloadedMode`), and the bootloader's idle marker is present.
    if (m_phase != Phase::Switching || LogBootloadedMode != 1 || !m_boot.idleMarkerSeen())
        return;
    setPhase(Phase::Blocks);
    m_watchdog->start();
    m_timer->start();
}

void LogRetrieval::bootloaderGaveUp()
{
    // A give-up of any other switch, or one coming after a stop, is ignored here.
    if (m_phase == Phase::Switching)
        w.asOperation([this] { stopRead(StopCause::GaveUp); });
}

void LogRetrieval::exchangeGaveUp()
{
    // A give-up of the switch reaches here too, before its own call.
    stopRead(StopCause::GaveUp);
}

void LogRetrieval::TimerForGetLogTimer()
{
    m_timer->stop();
    // The timer is one-shot. A tick that fires after a stop or completion finds another phase and
    // sends nothing.
    if (m_phase != Phase::Blocks)
        return;
    requestBlock();
}

void LogRetrieval::requestBlock()
{
    if (!m_boot.idleMarkerSeen()) {
        // A memory-read frame written into a running application would be
        // taken as a request of its own.
        stopRead(StopCause::NotInBootloader);
        return;
    }
    MailboxExchange& ex = w.exchange();
    // The mailbox error counters restart for each block, so each block gets the exchange's full
    // number of tries.
    ex.CounterErrSend = 0;
    ex.CounterErrGet = 0;
    ex.WaitFinishComnd = 1;
    ex.FlagGetLogBoot = 1;
    CR95HF_GetLogFromDev(CounterBlocksLog);
}

void LogRetrieval::CR95HF_GetLogFromDev(int block)
{
    w.StopGetData();
    w.claimReader();
    MailboxExchange& ex = w.exchange();
    // A block reply is expected as `kBlockAnswerGroups` (16) answer groups.
    ex.CountBlockRead = kBlockAnswerGroups;
    ex.startBootLogRequest(logblk::memoryReadRequest(logblk::blockAddress(block)));
}

void LogRetrieval::decodeBlock()
{
    // The flag is reset first. A reply outside the block loop, or one that fails to decode, counts
    // as not shown, and `continueAfterBlock` then repeats the block.
    m_blockShown = false;
    if (m_phase != Phase::Blocks)
        return;
    m_blockShown = m_decoder.AnswerOnCommandGetLog(w.exchange().receiveBuffer().data(), CounterBlocksLog) ==
                   LogDecoder::Outcome::Shown;
}

void LogRetrieval::showProgress()
{
    // Blocks done of the blocks the walk takes: it only grows.
    m_progress.setMaximum(std::max(m_blocksToRead, 1));
    m_progress.setValue(std::min(m_blocksRead, std::max(m_blocksToRead, 1)));
    if (m_records)
        m_records->setText(w.logEnglish()
                               ? QStringLiteral("%1 records out of %2").arg(m_decoder.NumRecordsLog).arg(m_decoder.logRecordsCount)
                               : QStringLiteral("%1 записей из %2").arg(m_decoder.NumRecordsLog).arg(m_decoder.logRecordsCount));
}

void LogRetrieval::continueAfterBlock()
{
    if (m_phase != Phase::Blocks)
        return;
    m_watchdog->start();
    // A block is requested at most `kMaxCrcRepeats` + 1 times, which is four. For example, after
    // three failed repeats `m_crcRepeats` is 3, and the fourth failure logs the skip and moves on.
    if (!m_blockShown) {
        // Asked for again a few times before it is given up; the first
        // block of a read too, or one damaged reply would cost a whole
        // block of the table.
        if (m_crcRepeats < kMaxCrcRepeats) {
            ++m_crcRepeats;
            m_timer->start();
            return;
        }
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("Block %1: the CRC does not match. The block is skipped.").arg(CounterBlocksLog),
                     QStringLiteral("Блок %1: CRC не совпадает. Блок пропущен.").arg(CounterBlocksLog));
    }
    m_crcRepeats = 0;
    // A skipped block still counts as done, so the walk and the progress bar keep advancing.
    ++m_blocksRead;
    showProgress();
    // `afterBlock` takes the number of blocks done, the same count that `walkLength` used to size
    // the bar.
    const logblk::WalkStep step =
        logblk::afterBlock(CounterBlocksLog, LastLogAddr, direction(), m_wholeRing, m_blocksRead);
    if (step.complete) {
        complete();
        return;
    }
    CounterBlocksLog = step.next;
    FlagStartLog = 1;
    m_timer->start();
}

void LogRetrieval::complete()
{
    // Timers and the exchange stop before the phase changes. No block request can follow the final
    // "All Log Received." message.
    MailboxExchange& ex = w.exchange();
    ex.FlagGetLogBoot = 0;
    FlagPastToNowLog = FlagNowToPastLog = 0;
    m_timer->stop();
    m_watchdog->stop();
    ex.stopTimer();
    w.FlagStartGetLog = 0;
    ex.clearBusy();
    ex.FlagStateOnOff = 0;
    w.ProgramLog(LogColour::Green, QStringLiteral("All Log Received."), QStringLiteral("Лог считан."));
    w.mainPage().setAutoRefreshTag(1);
    // The operation lasts until the leave word is written: a page refresh
    // before it would take the reader from the exit.
    setPhase(Phase::Exiting);
    // The switch reports the result of the exit through `exitEnded`.
    m_boot.exitBootloader();
}

void LogRetrieval::exitEnded(bool left)
{
    // Only a read that was exiting goes back to Idle. A stopped read keeps its phase for a later
    // continue.
    if (m_phase == Phase::Exiting)
        setPhase(Phase::Idle);
    if (!m_held)
        return;
    // Unconfirmed, the detector may still be in its bootloader: the window
    // keeps it for "Run Firmware".
    takeOperation(left ? std::nullopt : std::optional(OperationKind::BootloaderSession));
}

void LogRetrieval::discardExchange()
{
    MailboxExchange& ex = w.exchange();
    ex.stopTimer();
    // Replies still on their way belong to the stopped block.
    if (w.reader() != 0)
        w.context().hid->setInputHandler(w.reader(), [](const QByteArray&) {});
    ex.clearBusy();
    ex.FlagStateOnOff = 1;
}

void LogRetrieval::stopRead(StopCause cause)
{
    if (!reading())
        return;
    // The phase is saved before the stop changes it. It decides whether the switch is cancelled,
    // which message follows, and whether a continue is possible later.
    const Phase stoppedIn = m_phase;
    m_timer->stop();
    m_watchdog->stop();
    MailboxExchange& ex = w.exchange();
    // After a give-up the exchange is not discarded. It is only marked not busy below.
    if (cause != StopCause::GaveUp && ex.running())
        discardExchange();
    ex.clearBusy();
    ex.FlagGetLogBoot = 0;
    if (stoppedIn == Phase::Switching)
        m_boot.cancel();
    w.FlagStartGetLog = 0;
    FlagStopLog = 1;
    m_stoppedIn = stoppedIn;

    switch (cause) {
    case StopCause::User:
    case StopCause::Export:
        w.ProgramLog(LogColour::Black, QStringLiteral("Stop Get Log."), QStringLiteral("Считывание лога остановлено."));
        break;
    case StopCause::GaveUp:
    case StopCause::Watchdog:
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("The log read stopped: the detector did not answer. \"Receive Log From Device\" "
                                    "continues it."),
                     QStringLiteral("Считывание лога остановлено: прибор не ответил. «Начать считывание данных» "
                                    "продолжит его."));
        break;
    case StopCause::NotInBootloader:
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("The log read stopped: the detector is not in its bootloader. \"Receive Log From "
                                    "Device\" switches it again and continues the read."),
                     QStringLiteral("Считывание лога остановлено: прибор не в режиме бутлоадера. «Начать считывание "
                                    "данных» снова переведёт его и продолжит считывание."));
        break;
    }

    // A stop during the address request leaves nothing to resume. The page's auto refresh is
    // re-enabled and the operation is released.
    if (stoppedIn == Phase::Address) {
        // The application still runs; nothing is left to continue.
        w.mainPage().setAutoRefreshTag(1);
        setPhase(Phase::Idle);
        takeOperation(std::nullopt);
        return;
    }
    // A stop in Switching or Blocks leaves the phase at Stopped and `m_stoppedIn` at where it
    // stopped. The next "Receive Log From Device" then continues the read.
    setPhase(Phase::Stopped);
    // The detector is, or may be, in its bootloader.
    takeOperation(OperationKind::BootloaderSession);
    tellBootloaderSession();
}

void LogRetrieval::tellBootloaderSession()
{
    w.ProgramLog(LogColour::Black,
                 QStringLiteral("The detector is in its bootloader: \"Receive Log From Device\" continues the log read, "
                                "\"Run Firmware\" starts its application."),
                 QStringLiteral("Прибор в режиме бутлоадера: «Начать считывание данных» продолжит считывание лога, "
                                "«Запустить прошивку» запустит его прошивку."));
}

void LogRetrieval::pageShown()
{
    // The reminder appears on each switch to a page other than Log while the session is held.
    if (holdsBootloaderSession() && w.activePage() != TMDIChild::PageLog)
        tellBootloaderSession();
}

void LogRetrieval::Button32Click()
{
    // When no read is running, "Stop" only repeats the stop message.
    if (!reading()) {
        w.ProgramLog(LogColour::Black, QStringLiteral("Stop Get Log."), QStringLiteral("Считывание лога остановлено."));
        return;
    }
    w.asOperation([this] { stopRead(StopCause::User); });
}

// Only the start mark is cleared. The phase, timers and held operation stay as they are.
void LogRetrieval::StopGetLog() { w.FlagStartGetLog = 0; }

void LogRetrieval::stopBlockTimer()
{
    // The read stops only while it waits between blocks, with its timer armed. A block request in
    // flight is not cut short.
    if (m_phase != Phase::Blocks || !m_timer->isActive())
        return;
    w.asOperation([this] { stopRead(StopCause::Export); });
}

void LogRetrieval::CR95HF_ClearLog()
{
    // The erase is refused while any long operation runs, including a log read or a bootloader
    // session.
    if (w.refuseWhileOperation())
        return;
    w.StopGetData();
    w.sendRequest(cmd::kClearLog);
}

} // namespace zt
