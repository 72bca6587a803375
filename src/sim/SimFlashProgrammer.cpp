#include "sim/SimFlashProgrammer.h"

#include "platform/Clock.h"
#include "protocol/LittleEndian.h"

namespace zt::sim {

SimFlashProgrammer::SimFlashProgrammer(Clock& clock) : m_clock(clock) {}

void SimFlashProgrammer::reset()
{
    m_state = State::Idle;
    m_eraseDoneAtMs = kNever;
    m_markerPage.reset();
    m_markerAtMs = kNever;
    m_version.reset();
}

bool SimFlashProgrammer::blockWritten(SimTag& tag, int block, const QByteArray& data)
{
    using namespace firmware;
    if (block == 1) {
        // The second half of the end block follows its first half in block 0.
        if (m_state == State::Erased && le::u8(tag.block(0), 0) == kEndBlock0 && le::u8(tag.block(0), 1) == kEndBlock1) {
            m_version = decodeEndBlock(tag.bytes(0, kEndBlockBytes));
            return true;
        }
        return false;
    }
    if (block != 0)
        return false;
    if (data == boot::bytes(kEraseWord)) {
        // A repeated word (its acknowledgement was lost) does not restart a running erase.
        if (m_state != State::Erasing) {
            ++m_erases;
            m_state = State::Erasing;
            m_pagesSinceErase = 0;
            m_eraseDoneAtMs = m_clock.elapsedMs() + kEraseMs;
            m_markerPage.reset();
            m_version.reset();
            m_flash.clear();
        }
        return true;
    }
    const auto b0 = le::u8(data, 0);
    const auto b1 = le::u8(data, 1);
    if (b0 == kPageHeader0 && b1 == kPageHeader1) {
        pageCompleted(tag);
        return true;
    }
    if (b0 == kEndBlock0 && b1 == kEndBlock1)
        return m_state == State::Erased;
    // The zero word of a new transfer and the switch word find the
    // bootloader idle again; anything else leaves it as it is.
    if (data == QByteArray(4, '\0') || data == boot::bytes(boot::kEnterBootloaderWord)) {
        m_state = State::Idle;
        m_markerPage.reset();
    }
    return false;
}

void SimFlashProgrammer::pageCompleted(SimTag& tag)
{
    using namespace firmware;
    m_markerPage.reset();
    if (m_state != State::Erased)
        return;
    const QByteArray page = tag.bytes(0, kPageBytes);
    const auto number = checkedPageNumber(page);
    const qsizetype at = number ? qsizetype(*number) * kPageImageBytes : 0;
    if (!number || at + kPageImageBytes > kFlashBytes) {
        ++m_badPages;
        return;
    }
    if (m_flash.size() < at + kPageImageBytes)
        m_flash.append(at + kPageImageBytes - m_flash.size(), char(kFiller));
    m_flash.replace(at, kPageImageBytes, page.mid(kPageHeaderBytes, kPageImageBytes));
    m_pagesTaken.append(*number);
    ++m_pagesSinceErase;
    m_markerPage = *number;
    m_markerAtMs = m_clock.elapsedMs() + kPageProgramMs;
}

void SimFlashProgrammer::showDue(SimTag& tag)
{
    const double now = m_clock.elapsedMs();
    if (m_state == State::Erasing && !faults.eraseNeverEnds && now >= m_eraseDoneAtMs) {
        m_state = State::Erased;
        tag.writeBlock(0, firmware::eraseDoneMarker());
    }
    if (m_state == State::Erased && m_markerPage && now >= m_markerAtMs) {
        if (faults.missingMarkerReads > 0) {
            --faults.missingMarkerReads;
            return;
        }
        tag.writeBlock(0, firmware::pageDoneMarker(*m_markerPage));
        m_markerPage.reset();
    }
}

bool SimFlashProgrammer::beforeRead(SimTag& tag, int firstBlock)
{
    if (m_state == State::Idle)
        return false;
    if (firstBlock == 0)
        showDue(tag);
    return true;
}

std::optional<firmware::Version> SimFlashProgrammer::takeNewFirmware()
{
    std::optional<firmware::Version> v;
    if (m_state == State::Erased && m_pagesSinceErase > 0)
        v = m_version;
    reset();
    return v;
}

} // namespace zt::sim
