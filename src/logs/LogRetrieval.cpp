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

#include <QProgressBar>

#include <algorithm>

namespace zt {
namespace {

// Pages whose show stops a running log read.
constexpr int kPagesStoppingTheLog[] = {TMDIChild::PageMain,     TMDIChild::PageSensors, TMDIChild::PageAlarms,
                                        TMDIChild::PageSettings, TMDIChild::PageRadio,
                                        TMDIChild::PageWorkStatistics};

} // namespace

LogRetrieval::LogRetrieval(TMDIChild& window, LogDecoder& decoder, QProgressBar& progress)
    : w(window), m_decoder(decoder), m_progress(progress), m_boot(BootloaderSwitch::of(window)),
      m_timer(window.context().clock->createTimer())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kBlockTimerMs);
    m_timer->onTimeout = [this] { TimerForGetLogTimer(); };

    w.setDecoder(commands::Decoder::AnswerGetLastLogAddr, [this] { AnswerGetLastLogAddr(); });
    w.setDecoder(commands::Decoder::LogBlock, [this] { decodeBlock(); });
    w.setStepHandler(commands::Step::LogContinuation, [this](const commands::CommandInfo&) { continueAfterBlock(); });
    w.setBuilder(cmd::kGetLastLogAddr, [this] { CR95HF_GetLastLogAddr(cmd::kGetLastLogAddr); });
    w.setBuilder(cmd::kClearLog, [this] { CR95HF_ClearLog(); });
    for (int page : kPagesStoppingTheLog)
        w.addPageShowHandler(page, [this] { StopGetLog(); });
    w.addFormShowHandler([this] { resetOnShow(); });
    w.addFormCloseHandler([this] { m_timer->stop(); });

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
}

LogRetrieval::~LogRetrieval() = default;

void LogRetrieval::resetOnShow()
{
    FlagStopLog = 0;
    LogBootloadedMode = 0;
    FlagPastToNowLog = 0;
    FlagNowToPastLog = 0;
}

logblk::Direction LogRetrieval::direction() const
{
    return FlagNowToPastLog == 1 ? logblk::Direction::NowToPast : logblk::Direction::PastToNow;
}

void LogRetrieval::setPhase(Phase p)
{
    m_phase = p;
    if (onStateChanged)
        onStateChanged();
}

void LogRetrieval::Button50Click(bool pastToNow)
{
    m_pastToNowChecked = pastToNow;
    w.mainPage().setAutoRefreshTag(0);
    if (!m_decoder.layoutSelected())
        m_decoder.selectLayout();
    m_decoder.clearChart();
    w.FlagMonitoring = 1;
    m_decoder.CounterNumbering = 0;
    LogBootloadedMode = 1;
    MailboxExchange& ex = w.exchange();
    ex.Timer4().setInterval(MailboxExchange::kLogTickMs);
    ex.FlagGetLogBoot = 0;

    if (FlagStopLog == 1 && m_phase == Phase::Stopped && m_stoppedIn != Phase::Address) {
        FlagStopLog = 0;
        w.FlagStartGetLog = 1;
        w.ProgramLog(LogColour::Black, QStringLiteral("Continue Get Log.."), QStringLiteral("Проджение считывания лога.."));
        if (m_stoppedIn == Phase::Switching) {
            setPhase(Phase::Switching);
            m_boot.startForLog();
        } else {
            setPhase(Phase::Blocks);
            m_timer->start();
        }
        return;
    }
    // A new read replaces whatever part of an earlier one still runs.
    m_timer->stop();
    if (m_phase == Phase::Switching)
        m_boot.cancel();
    FlagStopLog = 0;
    LastLogAddr = 0;
    setPhase(Phase::Address);
    CR95HF_GetLastLogAddr(cmd::kGetLastLogAddr);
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
    LastLogAddr = le::u32(w.exchange().answerPayload(), 0);
    m_decoder.i_for_log = 1;
    FlagPastToNowLog = m_pastToNowChecked ? 1 : 0;
    FlagNowToPastLog = m_pastToNowChecked ? 0 : 1;
    const logblk::WalkStart start = logblk::startOfWalk(LastLogAddr, direction());
    CounterBlocksLog = start.firstBlock;
    m_wholeRing = start.wholeRing;
    m_blocksRead = 0;
    m_crcRepeats = 0;
    if (m_wholeRing)
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("Log write address %1 lies outside the data log: the whole log is read.")
                         .arg(LastLogAddr),
                     QStringLiteral("Адрес записи лога %1 вне области лога: считывается весь лог.").arg(LastLogAddr));
    w.FlagStartGetLog = 1;
    setPhase(Phase::Switching);
    m_boot.startForLog();
    w.ProgramLog(LogColour::Black, QStringLiteral("Start Get Log..."), QStringLiteral("Считывание лога.."));
    FlagStartLog = 0;
}

void LogRetrieval::bootloaderReady()
{
    if (m_phase != Phase::Switching || LogBootloadedMode != 1)
        return;
    setPhase(Phase::Blocks);
    m_timer->start();
}

void LogRetrieval::bootloaderGaveUp()
{
    if (m_phase != Phase::Switching)
        return;
    w.FlagStartGetLog = 0;
    FlagPastToNowLog = FlagNowToPastLog = 0;
    w.mainPage().setAutoRefreshTag(1);
    setPhase(Phase::Idle);
}

void LogRetrieval::TimerForGetLogTimer()
{
    m_timer->stop();
    if (m_phase != Phase::Blocks)
        return;
    MailboxExchange& ex = w.exchange();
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
    ex.CountBlockRead = kBlockAnswerGroups;
    ex.startBootLogRequest(logblk::memoryReadRequest(logblk::blockAddress(block)));
}

void LogRetrieval::decodeBlock()
{
    m_blockShown = false;
    if (m_phase != Phase::Blocks)
        return;
    m_blockShown = m_decoder.AnswerOnCommandGetLog(w.exchange().receiveBuffer().data(), CounterBlocksLog) ==
                   LogDecoder::Outcome::Shown;
}

void LogRetrieval::continueAfterBlock()
{
    if (m_phase != Phase::Blocks)
        return;
    m_progress.setMaximum(logblk::MaxBlockLog);
    m_progress.setValue(std::min(CounterBlocksLog + 1, logblk::MaxBlockLog));
    if (!m_blockShown) {
        // The first block of a read is not repeated; any other is asked
        // for again a few times before it is given up.
        if (FlagStartLog == 1 && m_crcRepeats < kMaxCrcRepeats) {
            ++m_crcRepeats;
            m_timer->start();
            return;
        }
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("Block %1: the CRC does not match. The block is skipped.").arg(CounterBlocksLog),
                     QStringLiteral("Блок %1: CRC не совпадает. Блок пропущен.").arg(CounterBlocksLog));
    }
    m_crcRepeats = 0;
    ++m_blocksRead;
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
    MailboxExchange& ex = w.exchange();
    ex.FlagGetLogBoot = 0;
    FlagPastToNowLog = FlagNowToPastLog = 0;
    m_timer->stop();
    ex.stopTimer();
    w.FlagStartGetLog = 0;
    ex.clearBusy();
    ex.FlagStateOnOff = 0;
    w.ProgramLog(LogColour::Green, QStringLiteral("All Log Received."), QStringLiteral("Лог считан."));
    w.mainPage().setAutoRefreshTag(1);
    setPhase(Phase::Idle);
    m_boot.exitBootloader();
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

void LogRetrieval::Button32Click()
{
    w.ProgramLog(LogColour::Black, QStringLiteral("Stop Get Log."), QStringLiteral("Считывание лога остановлено."));
    if (!running())
        return;
    FlagStopLog = 1;
    m_timer->stop();
    discardExchange();
    w.exchange().FlagGetLogBoot = 0;
    if (m_phase == Phase::Switching)
        m_boot.cancel();
    m_stoppedIn = m_phase;
    setPhase(Phase::Stopped);
}

void LogRetrieval::StopGetLog()
{
    w.FlagStartGetLog = 0;
    if (m_phase != Phase::Blocks && m_phase != Phase::Switching)
        return;
    MailboxExchange& ex = w.exchange();
    // The page that is shown may already have started its own request;
    // only a block exchange is stopped here.
    if (ex.FlagGetLogBoot == 1 && ex.command() == cmd::kGetLogFromDev && ex.isBusy())
        discardExchange();
    ex.FlagGetLogBoot = 0;
    m_timer->stop();
    if (m_phase == Phase::Switching)
        m_boot.cancel();
    FlagStopLog = 1;
    m_stoppedIn = m_phase;
    setPhase(Phase::Stopped);
    w.ProgramLog(LogColour::Black, QStringLiteral("Stop Get Log."), QStringLiteral("Считывание лога остановлено."));
}

void LogRetrieval::stopBlockTimer()
{
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    FlagStopLog = 1;
    m_stoppedIn = Phase::Blocks;
    setPhase(Phase::Stopped);
}

void LogRetrieval::CR95HF_ClearLog()
{
    if (running())
        Button32Click();
    w.StopGetData();
    w.sendRequest(cmd::kClearLog);
}

} // namespace zt
