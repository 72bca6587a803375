/*
 * Drives a detector into and out of its bootloader through the NFC reader. Entering starts a
 * repeating pass timer and a give-up deadline: the first tick switches the field on,
 * AnswerSwitchOn then writes the switch word or sends a status read, and later ticks send more
 * status reads. CR95HF_ReadTestABCD sorts the replies; once block 0 holds the idle marker,
 * switched turns the field off, and a bounded wait ends in AnswerSwitchOff running the
 * continuation. Leaving repeats field-on, leave word and status check under its own step deadline
 * until the marker is gone or the attempts run out. Each reader handler holds a weak_ptr to
 * m_alive, so replies that arrive after destruction are dropped.
 */
#include "bootloader/BootloaderSwitch.h"

#include "device/TMDIChild.h"
#include "nfc/CR95HF.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "protocol/Bootloader.h"

#include <QTabWidget>

namespace zt {
namespace {

// These are compared with the length byte data[1] of a reader reply, to tell a block-write
// acknowledgement from a status read. Replies of any other length are ignored.
constexpr std::uint8_t kWriteAckLength = 0x04;
constexpr std::uint8_t kStatusReadLength = 0x24;
// Block 0's four bytes start at index 3 of a status read answer.
constexpr int kBlock0FirstByte = 3;

// Block 0 of a status read answer (report bytes 3 … 6) reads `word`.
bool blockZeroReads(const QByteArray& data, const boot::Word& word)
{
    // Bytes 3 to 6 must exist, so any answer shorter than 7 bytes fails the match.
    if (data.size() < kBlock0FirstByte + 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::uint8_t(data[kBlock0FirstByte + i]) != word[std::size_t(i)])
            return false;
    return true;
}

} // namespace

// The constructor parents the switch to the window, so the window owns it and later calls find
// this same object.
BootloaderSwitch& BootloaderSwitch::of(TMDIChild& window)
{
    if (auto* existing = window.findChild<BootloaderSwitch*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new BootloaderSwitch(window);
}

BootloaderSwitch::BootloaderSwitch(TMDIChild& window)
    : QObject(&window), w(window), m_timer(window.context().clock->createTimer()),
      m_deadline(window.context().clock->createTimer()), m_exitDeadline(window.context().clock->createTimer())
{
    m_exitDeadline->setSingleShot(true);
    m_exitDeadline->onTimeout = [this] { exitStepTimedOut(); };
    // The pass timer repeats. It starts at 1000 ms; the first write acknowledgement raises it to
    // 2000 ms.
    m_timer->setInterval(kFirstIntervalMs);
    m_timer->onTimeout = [this] { TimerForSwitchBootloaderTimer(); };
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(kGiveUpMs);
    // One deadline covers two phases. While switching it gives up after kGiveUpMs (16 × 2000 =
    // 32000 ms); after the switch it bounds the wait for the field-off confirmation to kConfirmMs.
    m_deadline->onTimeout = [this] {
        if (m_switching) {
            giveUp();
        } else if (m_awaitingFieldOff) {
            // Switched, but what asked for it would wait for ever.
            w.ProgramLog(LogColour::Red,
                         QStringLiteral("The reader did not confirm the field off after the switch to the bootloader."),
                         QStringLiteral("Считыватель не подтвердил выключение поля после перехода в бутлоадер."));
            giveUp();
        }
    };
    // The transfer hook reports false while transferFinished is unset.
    w.setBootloaderHooks({[this] { AnswerSwitchOn(); }, [this] { AnswerSwitchOff(); },
                          [this] { return transferFinished && transferFinished(); }});
    // Showing the window clears the start flags; closing it stops any running procedure.
    w.addFormShowHandler([this] { resetFlags(); });
    w.addFormCloseHandler([this] { cancel(); });
}

BootloaderSwitch::~BootloaderSwitch() = default;

void BootloaderSwitch::resetFlags()
{
    FlagSwitchOnFlash = 0;
    FlagSwitchOnLog = 0;
    flagStartFirmware = 0;
}

void BootloaderSwitch::startForLog()
{
    FlagSwitchOnLog = 1;
    begin();
}

void BootloaderSwitch::startForFirmware()
{
    FlagSwitchOnFlash = 1;
    flagStartFirmware = 1;
    begin();
}

void BootloaderSwitch::begin()
{
    // -1 means no switch word is waiting for its acknowledgement. Each CR95HF_SendSwitchBootloader
    // raises the value by one.
    WaitAnswerSwitch = -1;
    m_awaitingFieldOff = false;
    w.exchange().FlagStateOnOff = 0;
    m_switching = true;
    m_idleMarkerSeen = false;
    m_passes = 0;
    // The owed count is cleared here, so a late status reply from an earlier run confirms nothing.
    m_statusReadsOwed = 0;
    m_deadline->start(kGiveUpMs);
    // The first tick sees the start flag set to 1 and switches the field on.
    m_timer->start();
}

void BootloaderSwitch::cancel()
{
    m_timer->stop();
    m_deadline->stop();
    m_exitDeadline->stop();
    m_switching = false;
    m_awaitingFieldOff = false;
    FlagSwitchOnLog = 0;
    // Only value 1 is cleared. Values 2 and 4 survive a cancel, so a pending field-on of those
    // kinds still acts in AnswerSwitchOn.
    if (FlagSwitchOnFlash == 1)
        FlagSwitchOnFlash = 0;
}

void BootloaderSwitch::exitBootloader()
{
    m_idleMarkerSeen = false;
    m_exiting = true;
    m_exitAttempts = 0;
    if (exitStarted)
        exitStarted();
    exitAttempt();
}

void BootloaderSwitch::exitAttempt()
{
    // Each attempt resets the check count, so every leave word gets up to kExitAttempts status
    // reads.
    ++m_exitAttempts;
    m_exitChecks = 0;
    m_exitStep = ExitStep::FieldOn;
    m_exitDeadline->start(kExitStepMs);
    MailboxExchange& ex = w.exchange();
    ex.FlagStateOnOff = 0;
    // Value 4 makes AnswerSwitchOn write the leave word once the field is on.
    FlagSwitchOnFlash = 4;
    ex.installAnswerSwitchOn();
    ex.SwitchOn();
}

void BootloaderSwitch::exitStepTimedOut()
{
    if (!m_exiting)
        return;
    // Example: when the field-on step times out on the third attempt, m_exitAttempts equals
    // kExitAttempts and the exit ends as failed.
    switch (m_exitStep) {
    case ExitStep::FieldOn:
        // The field never came on, so the word never went out and a status
        // read would find no field: the attempt is made again.
        FlagSwitchOnFlash = 0;
        if (m_exitAttempts < kExitAttempts)
            exitAttempt();
        else
            endExit(false);
        break;
    case ExitStep::Word:
    case ExitStep::Settle:
        // The word may have gone out all the same: the status tells.
        FlagSwitchOnFlash = 0;
        exitCheck();
        break;
    case ExitStep::Check:
        if (m_exitChecks < kExitAttempts)
            exitCheck();
        else
            endExit(false);
        break;
    }
}

void BootloaderSwitch::exitCheck()
{
    if (w.exchange().isBusy()) {
        // A request went out after the word (the firmware's version check):
        // its answer tells, and a status read now would take its replies.
        endExit(true);
        return;
    }
    ++m_exitChecks;
    m_exitStep = ExitStep::Check;
    m_exitDeadline->start(kExitStepMs);
    const HidHandle reader = w.reader();
    // Without a reader no read goes out, but the deadline still runs, so the next timeout counts
    // another check.
    if (reader == 0)
        return;
    w.context().hid->setInputHandler(reader, [this, alive = std::weak_ptr<int>(m_alive)](const QByteArray& data) {
        if (alive.lock())
            exitStatusAnswered(data);
    });
    w.CR95HF_ReadOneFromNFC();
}

void BootloaderSwitch::exitStatusAnswered(const QByteArray& data)
{
    if (!m_exiting || m_exitStep != ExitStep::Check)
        return;
    // A failed or mis-sized reply is ignored; the step deadline then calls exitCheck again.
    if (data.size() < 2 || cr95hf::resultCode(data) != cr95hf::kResultFrame ||
        std::uint8_t(data[1]) != kStatusReadLength) {
        // Nothing read: read again once the step's time is up.
        return;
    }
    // The marker is gone, so the application runs and the exit succeeded.
    if (!blockZeroReads(data, boot::kBootloaderIdleMarker)) {
        endExit(true);
        return;
    }
    // The marker is still there, so another leave word goes out. On the third attempt the exit
    // ends as failed instead.
    if (m_exitAttempts < kExitAttempts)
        exitAttempt();
    else
        endExit(false);
}

void BootloaderSwitch::endExit(bool left)
{
    if (!m_exiting)
        return;
    // The flag is cleared first, so any later timeout or reply returns early.
    m_exiting = false;
    m_exitDeadline->stop();
    if (w.reader() != 0)
        w.context().hid->setInputHandler(w.reader(), [](const QByteArray&) {});
    if (!left)
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("The detector may still be in its bootloader: its application did not start. "
                                    "\"Run Firmware\" tries again."),
                     QStringLiteral("Прибор может оставаться в режиме бутлоадера: его прошивка не запустилась. "
                                    "«Запустить прошивку» повторит попытку."));
    if (exitEnded)
        exitEnded(left);
}

void BootloaderSwitch::TimerForSwitchBootloaderTimer()
{
    // A pending start only switches the field on and stops the timer; AnswerSwitchOn takes the
    // procedure on from there.
    if (FlagSwitchOnFlash == 1 || FlagSwitchOnLog == 1) {
        w.exchange().installAnswerSwitchOn();
        w.exchange().SwitchOn();
        m_timer->stop();
    } else if (WaitAnswerSwitch == -1) {
        // Example: after 15 status reads, the next tick with no word pending gives up.
        if (m_passes >= kMaxPasses) {
            giveUp();
            return;
        }
        installReadTestABCD();
        statusRead();
    }
    // Otherwise a switch word still waits for its acknowledgement.
}

void BootloaderSwitch::AnswerSwitchOn()
{
    // A log read sends the switch word at once.
    if (FlagSwitchOnLog == 1) {
        installReadTestABCD();
        CR95HF_SendSwitchBootloader();
        w.ProgramLog(LogColour::Black, QStringLiteral("Switching bootloader..."),
                     QStringLiteral("Переход в режим бутлоадера.."));
        FlagSwitchOnLog = 0;
    } else if (FlagSwitchOnFlash == 1) {
        installReadTestABCD();
        statusRead();
        FlagSwitchOnFlash = 0;
    } else if (FlagSwitchOnFlash == 2) {
        FlagSwitchOnFlash = 0;
        if (StartProgramFlash)
            StartProgramFlash();
    } else if (FlagSwitchOnFlash == 4) {
        FlagSwitchOnFlash = 0;
        CR95HF_SendExitBootloader();
        if (m_exiting) {
            // Whatever the word's reply says, the status read after the
            // application's start tells whether it left.
            m_exitStep = ExitStep::Word;
            const HidHandle reader = w.reader();
            if (reader != 0)
                w.context().hid->setInputHandler(reader, [this, alive = std::weak_ptr<int>(m_alive)](const QByteArray&) {
                    if (alive.lock() && m_exiting && m_exitStep == ExitStep::Word) {
                        m_exitStep = ExitStep::Settle;
                        m_exitDeadline->start(kExitSettleMs);
                    }
                });
        }
    }
}

void BootloaderSwitch::AnswerSwitchOff()
{
    if (m_awaitingFieldOff) {
        m_awaitingFieldOff = false;
        m_deadline->stop();
    }
    if (flagStartFirmware == 1 && StartFirmware)
        StartFirmware();
    // The log read checks for itself whether it waits for the switch.
    if (logContinuation)
        logContinuation();
}

void BootloaderSwitch::CR95HF_ReadTestABCD(const QByteArray& data)
{
    if (data.size() < 2 || cr95hf::resultCode(data) != cr95hf::kResultFrame) {
        // A reader error; the procedure must not stop silently on it, as it
        // would with the first status read, before any timer runs.
        if (m_switching && !m_timer->isActive() && FlagSwitchOnFlash != 1 && FlagSwitchOnLog != 1) {
            WaitAnswerSwitch = -1;
            m_timer->start();
        }
        return;
    }
    const auto length = std::uint8_t(data[1]);
    // An acknowledged word clears the pending count and moves to the 2000 ms interval; the
    // restarted timer's next tick sends a status read.
    if (length == kWriteAckLength) {
        WaitAnswerSwitch = -1;
        m_timer->setInterval(kPassIntervalMs);
        m_timer->start();
        return;
    }
    if (length != kStatusReadLength)
        return;
    // A status reply with no request outstanding is ignored.
    if (m_statusReadsOwed <= 0)
        return;
    --m_statusReadsOwed;
    if (blockZeroReads(data, boot::kBootloaderIdleMarker)) {
        switched();
        return;
    }
    if (m_passes >= kMaxPasses) {
        giveUp();
        return;
    }
    installReadTestABCD();
    // The word is written twice around the log line, and WaitAnswerSwitch is then set back to -1.
    // The next tick may therefore send a status read without waiting for an acknowledgement.
    CR95HF_SendSwitchBootloader();
    w.ProgramLog(LogColour::Black, QStringLiteral("Switching bootloader..."), QStringLiteral("Переход в бутлоадер.."));
    CR95HF_SendSwitchBootloader();
    WaitAnswerSwitch = -1;
}

void BootloaderSwitch::switched()
{
    // The line is left out while the Firmware page is shown.
    if (w.activePage() != TMDIChild::PageFirmware)
        w.ProgramLog(LogColour::Black, QStringLiteral("Bootloader switched."),
                     QStringLiteral("Прибор переведен в режим бутлоадера."));
    m_timer->stop();
    m_switching = false;
    m_idleMarkerSeen = true;
    // The confirmation of the field off continues the work: it is waited for
    // a bounded time too.
    m_awaitingFieldOff = true;
    m_deadline->start(kConfirmMs);
    w.exchange().installAnswerSwitchOff();
    w.exchange().SwitchOff();
}

void BootloaderSwitch::giveUp()
{
    // cancel stops all three timers. The lines after it also clear what cancel keeps, such as
    // FlagSwitchOnFlash values 2 and 4.
    cancel();
    m_idleMarkerSeen = false;
    FlagSwitchOnFlash = 0;
    flagStartFirmware = 0;
    FlagSwitchToBootloader = 0;
    // The mailbox busy state, the cursor and the tabs are restored, and the reader goes back to
    // tag polling.
    w.exchange().clearBusy();
    w.ProgramLog(LogColour::Red,
                 QStringLiteral("The detector did not switch to the bootloader (%1 attempts). Stop.").arg(m_passes),
                 QStringLiteral("Прибор не перешел в режим бутлоадера (попыток: %1). Остановлено.").arg(m_passes));
    w.unsetCursor();
    w.pageControl()->setEnabled(true);
    w.handReaderBack();
    if (onGaveUp)
        onGaveUp();
}

void BootloaderSwitch::CR95HF_SendSwitchBootloader()
{
    installReadTestABCD();
    writeWord(boot::kEnterBootloaderWord);
    // Each word sent counts one acknowledgement still owed.
    ++WaitAnswerSwitch;
}

void BootloaderSwitch::CR95HF_SendExitBootloader() { writeWord(boot::kLeaveBootloaderWord); }

void BootloaderSwitch::installReadTestABCD()
{
    const HidHandle reader = w.reader();
    if (reader == 0)
        return;
    w.context().hid->setInputHandler(reader, [this, alive = std::weak_ptr<int>(m_alive)](const QByteArray& data) {
        if (alive.lock())
            CR95HF_ReadTestABCD(data);
    });
}

void BootloaderSwitch::writeWord(const boot::Word& word)
{
    w.exchange().sendBlock(0, word);
}

void BootloaderSwitch::statusRead()
{
    // Every status read counts toward kMaxPasses and adds one reply owed.
    ++m_passes;
    ++m_statusReadsOwed;
    w.CR95HF_ReadOneFromNFC();
}

} // namespace zt
