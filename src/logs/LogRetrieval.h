#pragma once

#include "device/LongOperation.h"
#include "protocol/LogBlocks.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QWidget;

namespace zt {

class BootloaderSwitch;
class LogDecoder;
class TMDIChild;
class Timer;

// Reading the detector's data-log ring: the write address (51), the switch
// into the bootloader, the block loop over the ring in the chosen direction
// (one A2 B2 memory read per block, its CRC checked, its records decoded),
// Stop and continue, the end with "All Log Received." and the bootloader
// exit; and the erase of the data log (19).
//
// The read is the window's long operation (LogRead) from "Receive Log From
// Device" until the application runs again. A read stopped by "Stop", by an
// exchange or switch that gave up, or by its watchdog leaves the detector in
// its bootloader; the window then holds a bootloader session, in which only
// "Receive Log From Device" (continue) and "Run Firmware" (leave) act.
class LogRetrieval {
public:
    enum class Phase { Idle, Address, Switching, Blocks, Exiting, Stopped };

    // CRC repeats of one block before it is skipped.
    static constexpr int kMaxCrcRepeats = 3;
    // TimerForGetLog: one shot, 1 ms.
    static constexpr int kBlockTimerMs = 1;
    static constexpr int kBlockAnswerGroups = 16;
    // A read that makes no progress for this long stops (every exchange and
    // the switch have shorter bounds of their own; this one catches the rest).
    static constexpr int kWatchdogMs = 120000;

    LogRetrieval(TMDIChild& window, LogDecoder& decoder, QProgressBar& progress);
    ~LogRetrieval();

    // The page's "Receive Log From Device" and "Stop", and the label beside
    // the progress bar.
    void setControls(QWidget* receive, QWidget* stop, QLabel* records);

    // "Receive Log From Device": a new read, or the continuation of a
    // stopped one. `pastToNow` is the checked direction.
    void Button50Click(bool pastToNow);
    // "Stop".
    void Button32Click();
    // The read stopped with the detector in its bootloader: the window holds
    // a bootloader session until the read continues or the application runs.
    [[nodiscard]] bool holdsBootloaderSession() const;
    // "Clear Log" after the user said yes: the erase command.
    void CR95HF_ClearLog();
    // Monitoring starts, or another operation takes the window: the read's
    // start mark is cleared; a block loop goes on (it holds the window).
    void StopGetLog();
    // The block timer stops: a read waiting for its next block stops there
    // ("Save (csv)"); it can be continued.
    void stopBlockTimer();

    void CR95HF_GetLastLogAddr(int command);
    void AnswerGetLastLogAddr();
    void TimerForGetLogTimer();
    void CR95HF_GetLogFromDev(int block);
    // The dispatch of a block answer (command 18): decode, then continue.
    void decodeBlock();
    void continueAfterBlock();

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] bool running() const { return m_phase != Phase::Idle && m_phase != Phase::Stopped; }
    // Address, switch or block loop: what "Stop" and a give-up stop.
    [[nodiscard]] bool reading() const
    {
        return m_phase == Phase::Address || m_phase == Phase::Switching || m_phase == Phase::Blocks;
    }
    [[nodiscard]] Timer& TimerForGetLog() { return *m_timer; }
    // Blocks done in this read (decoded or skipped), repeats not counted.
    [[nodiscard]] int blocksRead() const { return m_blocksRead; }
    // Blocks the walk of this read takes in all.
    [[nodiscard]] int blocksToRead() const { return m_blocksToRead; }

    // Read state (names as the tool has always used).
    std::uint32_t LastLogAddr = 999999999;
    int CounterBlocksLog = 0;
    int FlagPastToNowLog = 0;
    int FlagNowToPastLog = 0;
    int FlagStopLog = 0;
    int LogBootloadedMode = 0;
    int FlagStartLog = 0;

    // Runs when a read ends or stops (the page re-enables its controls).
    std::function<void()> onStateChanged;

private:
    enum class StopCause { User, GaveUp, Watchdog, NotInBootloader, Export };

    [[nodiscard]] logblk::Direction direction() const;
    void setPhase(Phase p);
    void bootloaderReady();
    void bootloaderGaveUp();
    void exchangeGaveUp();
    void complete();
    void exitEnded(bool left);
    void discardExchange();
    void resetOnShow();
    void stopRead(StopCause cause);
    void continueRead();
    void requestBlock();
    void showProgress();
    void tellBootloaderSession();
    void pageShown();
    // The window's operation becomes `kind` (or none); a page show held back
    // by the one that ends does not run against the bootloader.
    void takeOperation(std::optional<OperationKind> kind);
    [[nodiscard]] std::vector<QWidget*> stopControls(OperationKind kind) const;
    [[nodiscard]] bool ownsOperation() const;

    TMDIChild& w;
    LogDecoder& m_decoder;
    QProgressBar& m_progress;
    BootloaderSwitch& m_boot;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<Timer> m_watchdog;
    QWidget* m_receive = nullptr;
    QWidget* m_stop = nullptr;
    QLabel* m_records = nullptr;
    std::optional<OperationKind> m_held;      // the operation this read holds
    std::optional<OperationKind> m_handOver;  // begun as soon as the held one has ended
    Phase m_phase = Phase::Idle;
    Phase m_stoppedIn = Phase::Idle;
    bool m_wholeRing = false;
    int m_blocksRead = 0;
    int m_blocksToRead = 0;
    int m_crcRepeats = 0;
    bool m_blockShown = false;
    bool m_pastToNowChecked = true;
};

} // namespace zt
