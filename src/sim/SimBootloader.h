#pragma once

#include "sim/SimDataLog.h"
#include "sim/SimFlashProgrammer.h"
#include "sim/SimTag.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <limits>

namespace zt {
class Clock;
} // namespace zt

namespace zt::sim {

// The detector's bootloader behind the tag. The 6699 word in block 0 makes
// the application restart into it; once it runs, block 0 reads the idle
// marker ABCD. An A2 B2 memory-read frame (block 1, then block 0) is
// answered a little later with A3 B3, 480 flash bytes and their CRC-32 from
// tag byte 0 on; the 5588 word starts the application again.
class SimBootloader {
public:
    struct Faults {
        bool neverIdleMarker = false; // the 6699 word changes nothing
        int crcWrongBlock = -1;       // answers for this block carry a wrong CRC …
        int crcWrongTimes = 0;        // … this many times (-1: every time)
        int unansweredReads = 0;      // the next n memory reads get no answer (-1: none ever does)
    };

    // From the 6699 word to the idle marker.
    static constexpr int kRestartMs = 300;
    // From the memory-read frame to its answer in tag memory.
    static constexpr int kMemoryReadMs = 120;

    SimBootloader(Clock& clock, std::function<SimDataLog&()> flash);

    // In the bootloader, or restarting into it.
    [[nodiscard]] bool running() const { return m_state != State::Application; }
    // At once, as after a restart long ago; off starts the application.
    void setRunning(bool on);

    void blockWritten(SimTag& tag, int block, const QByteArray& data);
    void beforeRead(SimTag& tag, int firstBlock);
    void fieldOff();

    // Flash addresses of the memory reads received, in order.
    [[nodiscard]] const QList<std::uint32_t>& memoryReads() const { return m_memoryReads; }
    // Blocks answered with a wrong CRC.
    [[nodiscard]] int corruptedAnswers() const { return m_corrupted; }

    // Application flash programming (erase, pages, end block).
    [[nodiscard]] SimFlashProgrammer& flashProgrammer() { return m_programmer; }
    // The 5588 word after a complete transfer starts this firmware version.
    std::function<void(const firmware::Version&)> onNewFirmware;
    // The 5588 word starts the application, whatever the flash holds.
    std::function<void()> onApplicationStart;

    Faults faults;

private:
    enum class State { Application, Restarting, Idle, Serving, AnswerShown };
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    void serve(SimTag& tag);

    Clock& m_clock;
    std::function<SimDataLog&()> m_flash;
    State m_state = State::Application;
    double m_readyAtMs = 0;
    std::uint32_t m_address = 0;
    bool m_clearIdleMarker = false; // the application starts with a clean mailbox
    QList<std::uint32_t> m_memoryReads;
    int m_corrupted = 0;
    SimFlashProgrammer m_programmer;
};

} // namespace zt::sim
