/*
 * Simulates the detector's bootloader as a state machine driven by tag events: blockWritten reacts
 * to words written to the tag, beforeRead updates block 0 just before a reader reads it, and
 * fieldOff ends the showing of an answer. Timed steps, the restart and the memory-read answer,
 * store a due time on the Clock and complete on the next read of block 0 once that time has
 * passed. Programming frames are offered to the flash programmer first; memory reads are served
 * from the SimDataLog the flash callback returns.
 */
#include "sim/SimBootloader.h"

#include "platform/Clock.h"
#include "protocol/Bootloader.h"
#include "protocol/LogBlocks.h"

namespace zt::sim {

SimBootloader::SimBootloader(Clock& clock, std::function<SimDataLog&()> flash)
    : m_clock(clock), m_flash(std::move(flash)), m_programmer(clock)
{
}

void SimBootloader::setRunning(bool on)
{
    // Switching on skips Restarting and goes straight to Idle; switching off from a running state
    // leaves the idle marker to be wiped on the next read of block 0.
    if (on) {
        m_state = State::Idle;
        m_clearIdleMarker = false;
    } else {
        if (running())
            m_clearIdleMarker = true;
        m_state = State::Application;
    }
    m_programmer.reset();
}

void SimBootloader::blockWritten(SimTag& tag, int block, const QByteArray& data)
{
    // The programmer gets the first look only while Idle or AnswerShown; once it claims a write,
    // nothing below parses it.
    if ((m_state == State::Idle || m_state == State::AnswerShown) && m_programmer.blockWritten(tag, block, data)) {
        m_state = State::Idle;
        return;
    }
    // Every bootloader word arrives in block 0; writes to other blocks, such as the first half of
    // a memory-read frame, are only stored by the tag.
    if (block != 0)
        return;
    switch (m_state) {
    case State::Application:
        if (data == boot::bytes(boot::kEnterBootloaderWord) && !faults.neverIdleMarker) {
            m_state = State::Restarting;
            // Written at 1000 ms, the idle marker shows on the first read of block 0 at or after
            // 1300 ms.
            m_readyAtMs = m_clock.elapsedMs() + kRestartMs;
            m_clearIdleMarker = false;
        }
        return;
    case State::Restarting:
        // The microcontroller is restarting: nothing reads the tag.
        return;
    case State::Idle:
    case State::Serving:
    case State::AnswerShown:
        break;
    }
    if (data == boot::bytes(boot::kLeaveBootloaderWord)) {
        m_state = State::Application;
        if (onApplicationStart)
            onApplicationStart();
        // The new version is reported after onApplicationStart, and only when the programmer hands
        // over a firmware.
        if (const auto version = m_programmer.takeNewFirmware(); version && onNewFirmware)
            onNewFirmware(*version);
        // The application starts with an empty mailbox.
        tag.writeBlock(0, QByteArray(4, '\0'));
        return;
    }
    std::uint32_t address = 0;
    // The request is read from tag memory starting at byte 0, so block 1 must already hold the
    // rest of the frame.
    if (logblk::parseMemoryReadRequest(tag.bytes(0, logblk::kRequestSize), address)) {
        m_memoryReads.append(address);
        m_state = State::Serving;
        m_address = address;
        // With unansweredReads 2 the next two reads never become ready; -1 is never counted down,
        // so no read is ever answered.
        const bool unanswered = faults.unansweredReads != 0;
        if (faults.unansweredReads > 0)
            --faults.unansweredReads;
        m_readyAtMs = unanswered ? kNever : m_clock.elapsedMs() + kMemoryReadMs;
        return;
    }
    // Any other word: the bootloader waits again.
    m_state = State::Idle;
}

void SimBootloader::beforeRead(SimTag& tag, int firstBlock)
{
    if (firstBlock != 0)
        return;
    switch (m_state) {
    case State::Application:
        if (m_clearIdleMarker) {
            if (tag.block(0) == boot::bytes(boot::kBootloaderIdleMarker))
                tag.writeBlock(0, QByteArray(4, '\0'));
            m_clearIdleMarker = false;
        }
        return;
    case State::Restarting:
        if (m_clock.elapsedMs() < m_readyAtMs)
            return;
        m_state = State::Idle;
        // Falling through lets the read that ends the restart already see the idle marker.
        [[fallthrough]];
    case State::Idle:
        // When the programmer fills block 0 with its own answer, the idle marker is not written
        // over it.
        if (m_programmer.beforeRead(tag, firstBlock))
            return;
        tag.writeBlock(0, boot::bytes(boot::kBootloaderIdleMarker));
        return;
    case State::Serving:
        if (m_clock.elapsedMs() >= m_readyAtMs)
            serve(tag);
        return;
    case State::AnswerShown:
        return;
    }
}

void SimBootloader::serve(SimTag& tag)
{
    const QByteArray data = m_flash().read(m_address, logblk::PageLog);
    QByteArray answer = logblk::memoryReadAnswer(data);
    const int block = int((m_address - logblk::kBlockAddressOffset) / logblk::PageLog);
    // crcWrongTimes -1 is never counted down, so every answer for that block is corrupted; 0 turns
    // the fault off.
    if (block == faults.crcWrongBlock && faults.crcWrongTimes != 0) {
        if (faults.crcWrongTimes > 0)
            --faults.crcWrongTimes;
        answer[logblk::kCrcOffset] = char(answer[logblk::kCrcOffset] ^ 0x5A);
        ++m_corrupted;
    }
    tag.setBytes(0, answer);
    // Further reads leave the answer in place until fieldOff returns to Idle.
    m_state = State::AnswerShown;
}

void SimBootloader::fieldOff()
{
    // The answer has been read; the bootloader waits for the next frame.
    if (m_state == State::AnswerShown)
        m_state = State::Idle;
}

} // namespace zt::sim
