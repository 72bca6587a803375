#pragma once

#include "protocol/LogBlocks.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

class QProgressBar;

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
class LogRetrieval {
public:
    enum class Phase { Idle, Address, Switching, Blocks, Stopped };

    // CRC repeats of one block before it is skipped.
    static constexpr int kMaxCrcRepeats = 3;
    // TimerForGetLog: one shot, 1 ms.
    static constexpr int kBlockTimerMs = 1;
    static constexpr int kBlockAnswerGroups = 16;

    LogRetrieval(TMDIChild& window, LogDecoder& decoder, QProgressBar& progress);
    ~LogRetrieval();

    // "Receive Log From Device": a new read, or the continuation of a
    // stopped one. `pastToNow` is the checked direction.
    void Button50Click(bool pastToNow);
    // "Stop".
    void Button32Click();
    // "Clear Log" after the user said yes: the erase command.
    void CR95HF_ClearLog();
    // Called when another page is shown or monitoring starts.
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
    [[nodiscard]] Timer& TimerForGetLog() { return *m_timer; }
    // Blocks done in this read (decoded or skipped), repeats not counted.
    [[nodiscard]] int blocksRead() const { return m_blocksRead; }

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
    [[nodiscard]] logblk::Direction direction() const;
    void setPhase(Phase p);
    void bootloaderReady();
    void bootloaderGaveUp();
    void complete();
    void discardExchange();
    void resetOnShow();

    TMDIChild& w;
    LogDecoder& m_decoder;
    QProgressBar& m_progress;
    BootloaderSwitch& m_boot;
    std::unique_ptr<Timer> m_timer;
    Phase m_phase = Phase::Idle;
    Phase m_stoppedIn = Phase::Idle;
    bool m_wholeRing = false;
    int m_blocksRead = 0;
    int m_crcRepeats = 0;
    bool m_blockShown = false;
    bool m_pastToNowChecked = true;
};

} // namespace zt
