#pragma once

#include "nfc/HidController.h"

#include <QByteArray>
#include <QObject>

#include <array>

#include <cstdint>
#include <functional>
#include <memory>

namespace zt {

class TMDIChild;
class Timer;

// The detector's bootloader as one device window drives it: block-0 words
// written straight through the reader frames, status reads of blocks 0 … 7
// for its markers, and the bootloader branches of the field-on and
// field-off confirmations while no mailbox exchange runs.
//
// Starting points for work that needs the bootloader:
//
//   BootloaderSwitch& boot = BootloaderSwitch::of(window);
//
//   Log reading: startForLog(). The switch word goes out at once; once the
//   idle marker ABCD shows, the field goes off and `logContinuation` runs.
//
//   Firmware programming: set `StartFirmware` (and `StartProgramFlash`,
//   `transferFinished` for the page transfer), set FlagSwitchToBootloader,
//   stop log reading, the mailbox timer and live polling, write the two
//   zero words, and once both are acknowledged call startForFirmware(). It
//   sets FlagSwitchOnFlash = 1 and flagStartFirmware = 1: the procedure
//   first reads the status (a detector already in its bootloader gets no
//   switch word), and after the confirmed switch the field-off confirmation
//   calls `StartFirmware`. FlagSwitchOnFlash = 2 set before a field-on makes
//   that confirmation call `StartProgramFlash`.
//
//   exitBootloader() ("Run Firmware", and the end of a log read) writes the
//   5588 word through the field-on step, then reads the status: the idle
//   marker still there means another word, up to kExitAttempts.
//
// The procedure is bounded: after kMaxPasses status reads without the
// marker, or kGiveUpMs without it, it stops with a red line, hands the
// reader back to tag polling and calls `onGaveUp`.
class BootloaderSwitch : public QObject {
    Q_OBJECT
public:
    // The one switch of `window`, made on first use.
    static BootloaderSwitch& of(TMDIChild& window);

    // TimerForSwitchBootloader: 1000 ms as created, 2000 ms once a switch
    // word has been acknowledged, for the rest of the window's life.
    static constexpr int kFirstIntervalMs = 1000;
    static constexpr int kPassIntervalMs = 2000;
    static constexpr int kMaxPasses = 15;
    // Silence of the reader is bounded too: one pass beyond the passes.
    static constexpr int kGiveUpMs = (kMaxPasses + 1) * kPassIntervalMs;
    // The field confirmations after the switch and for the exit.
    static constexpr int kConfirmMs = 3000;

    ~BootloaderSwitch() override;

    void startForLog();
    void startForFirmware();
    void exitBootloader();
    // Stops a running procedure without a word (the window closes, the log
    // read that asked for it stopped).
    void cancel();
    [[nodiscard]] bool switching() const { return m_switching; }
    [[nodiscard]] int passes() const { return m_passes; }
    // The idle marker was read since the last switch word or exit: the
    // detector runs its bootloader, and raw bootloader frames may go out.
    [[nodiscard]] bool idleMarkerSeen() const { return m_idleMarkerSeen; }
    // An exit runs: the leave word goes out, then a status read shows
    // whether the bootloader still runs.
    [[nodiscard]] bool exiting() const { return m_exiting; }

    // The longest wait for each reply of an exit.
    static constexpr int kExitStepMs = 2000;
    // From the leave word to the status read that confirms it.
    static constexpr int kExitSettleMs = 600;
    // Leave words, and status reads per word, before an exit gives up.
    static constexpr int kExitAttempts = 3;

    // Senders and the reply handler of the procedure.
    void CR95HF_SendSwitchBootloader();
    void CR95HF_SendExitBootloader();
    void TimerForSwitchBootloaderTimer();
    void CR95HF_ReadTestABCD(const QByteArray& data);

    // Bootloader branches of AnswerSwitchOn and AnswerSwitchOff.
    void AnswerSwitchOn();
    void AnswerSwitchOff();

    [[nodiscard]] Timer& TimerForSwitchBootloader() { return *m_timer; }

    // Continuations chosen by whoever asked for the switch.
    std::function<void()> StartFirmware;
    std::function<void()> StartProgramFlash;
    std::function<bool()> transferFinished; // FlagEndWriteFlash = 2
    std::function<void()> logContinuation;
    std::function<void()> onGaveUp;
    // An exit began (the read's end, "Run Firmware"), and it ended: true when
    // a status read found the bootloader gone.
    std::function<void()> exitStarted;
    std::function<void(bool left)> exitEnded;

    // State of the procedure (names as the tool has always used).
    int WaitAnswerSwitch = -1;
    int FlagSwitchOnFlash = 0;
    std::uint16_t FlagSwitchOnLog = 0;
    int FlagSwitchToBootloader = 0;
    int flagStartFirmware = 0;

private:
    explicit BootloaderSwitch(TMDIChild& window);
    void begin();
    void installReadTestABCD();
    void writeWord(const std::array<std::uint8_t, 4>& word);
    void statusRead();
    void switched();
    void giveUp();
    void resetFlags();
    enum class ExitStep { FieldOn, Word, Settle, Check };
    void exitAttempt();
    void exitCheck();
    void exitStepTimedOut();
    void exitStatusAnswered(const QByteArray& data);
    void endExit(bool left);

    TMDIChild& w;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<Timer> m_deadline;
    std::unique_ptr<Timer> m_exitDeadline;
    bool m_switching = false;
    bool m_idleMarkerSeen = false;
    bool m_exiting = false;
    ExitStep m_exitStep = ExitStep::FieldOn;
    int m_exitAttempts = 0;
    int m_exitChecks = 0;
    bool m_awaitingFieldOff = false;
    int m_passes = 0;
    // Status reads sent in this switch whose reply has not come: a status
    // reply that answers none (a late copy) confirms nothing.
    int m_statusReadsOwed = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace zt
