/*
 * Simulates the detector's flash with its data-log ring. fill writes a deterministic ring of
 * plausible records in the given format version, ending just before the write slot; erase blanks
 * the log area; read and write give byte access where addresses beyond the flash are ignored and
 * read as 0xFF. Records are generated oldest first from a seeded generator, so the same fill call
 * always gives the same bytes.
 */
#include "sim/SimDataLog.h"

#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"

#include <algorithm>
#include <cmath>

namespace zt::sim {
namespace {

// A small deterministic generator: the same ring for the same fill.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : m_state(seed) {}
    // Uniform in [0, 1).
    double next()
    {
        // A linear congruential step that wraps modulo 2^32; the top 24 bits divided by 2^24 give
        // a value in [0, 1).
        m_state = m_state * 1664525U + 1013904223U;
        return double(m_state >> 8) / double(1U << 24);
    }

private:
    std::uint32_t m_state;
};

// What the detector saw `age` records before the newest one: clean air on a
// slowly warming and cooling desk, with a gas event now and then.
logrec::LogRecord plausibleRecord(int version, std::uint32_t time, int slot, Noise& noise)
{
    // The slow daily swing: a sine of slot / 240, so one full cycle takes about 1508 records.
    const double day = std::sin(double(slot) / 240.0);
    // Events cover the last slots of each period: CO 39 of every 900, H2S 14 of every 1300, CH4 9
    // of every 2100.
    const bool coEvent = slot % 900 > 860;
    const bool h2sEvent = slot % 1300 > 1285;
    const bool ch4Event = slot % 2100 > 2090;
    const auto jitter = [&noise](double span) { return (noise.next() - 0.5) * span; };

    const int temp = int(std::lround(22 + 3 * day + jitter(1)));
    const auto o2 = std::uint32_t(std::lround(209 + jitter(2) - (ch4Event ? 6 : 0)));
    // Outside an event CO is the positive part of a ±2 jitter, so 0 to 2.
    const auto co = std::uint32_t(coEvent ? std::lround(350 + jitter(60)) : std::lround(std::max(0.0, jitter(4))));
    const auto h2s = std::uint32_t(h2sEvent ? std::lround(120 + jitter(20)) : 0);
    const auto ch4 = std::uint32_t(ch4Event ? std::lround(85 + jitter(10)) : 0);

    logrec::LogRecord r;
    r.time = time;
    if (version == 3) {
        r.flag = (coEvent || h2sEvent || ch4Event) ? 0x0004 : 0;
        // The temperature is stored as its two's-complement byte, so -3 becomes 253.
        r.raw = {std::uint32_t(std::uint8_t(std::int8_t(temp))),
                 std::uint32_t(std::lround(101325 + 150 * day + jitter(20))),
                 o2,
                 co,
                 h2s,
                 ch4,
                 std::uint32_t(std::lround(1450 + jitter(8))),
                 std::uint32_t(std::lround(820 + co / 2.0 + jitter(6))),
                 std::uint32_t(std::lround(790 + h2s + jitter(6)))};
        return r;
    }
    // Versions other than 2 and 3 keep only the first five values and leave raw[5] to raw[8] zero.
    r.flag = (coEvent || h2sEvent || ch4Event) ? 0x10 : 0;
    r.raw = {std::uint32_t(std::uint8_t(std::int8_t(temp))), o2, co, h2s, ch4, 0, 0, 0, 0};
    if (version == 2) {
        r.raw[5] = std::uint32_t(std::lround(820 + co / 2.0 + jitter(6)));
        r.raw[6] = std::uint32_t(std::lround(790 + h2s + jitter(6)));
        // Nine bits of the O2 code plus the three flag bits above them.
        r.raw[7] = std::uint32_t(std::lround(1450 + jitter(8)));
        r.flag |= 1; // a set flag carries the high O2_Volt bits
    }
    return r;
}

} // namespace

int SimDataLog::slotCount() const
{
    // Log area size divided by the record size; before any fill the version is 0 and is taken as
    // 1.
    return int(logblk::DefEndaddrLog - logblk::DefStartaddrLog) / logrec::recordSize(std::max(1, m_version));
}

void SimDataLog::fill(int version, int writeSlot, std::uint32_t newestTime, int intervalSeconds, bool full)
{
    m_version = version;
    // The whole flash is blanked, not only the log area, before the ring is written.
    m_flash.fill(char(0xFF));
    const int size = logrec::recordSize(version);
    const int n = slotCount();
    // The slot is clamped into the ring; without full only slots 0 … writeSlot-1 are written, with
    // full every slot is.
    writeSlot = std::clamp(writeSlot, 0, n - 1);
    m_writeAddress = logblk::DefStartaddrLog + std::uint32_t(writeSlot * size);
    const int written = full ? n : writeSlot;
    Noise noise(0x5EED0000U + std::uint32_t(version));
    auto* flash = reinterpret_cast<std::uint8_t*>(m_flash.data());
    // Oldest first, so the generated values run forward in time.
    for (int age = written - 1; age >= 0; --age) {
        // Counts back from the write slot with wrap-around: with n 100, writeSlot 3 and age 5 the
        // record lands in slot 97.
        const int slot = ((writeSlot - 1 - age) % n + n) % n;
        // Computed in 64 bits, so an age reaching before 0 wraps only in the final cast to 32
        // bits.
        const auto time = std::uint32_t(std::int64_t(newestTime) - std::int64_t(age) * intervalSeconds);
        // The pattern index counts from the oldest record, so the event timing starts at the
        // ring's oldest entry.
        const logrec::LogRecord r = plausibleRecord(version, time, written - 1 - age, noise);
        logrec::encodeRecord(version, r, flash + logblk::DefStartaddrLog + std::size_t(slot) * std::size_t(size));
    }
}

void SimDataLog::erase()
{
    // Bytes below the log start are kept; everything from there to the end of the flash is
    // blanked.
    for (int i = int(logblk::DefStartaddrLog); i < kFlashSize; ++i)
        m_flash[i] = char(0xFF);
    m_writeAddress = logblk::DefStartaddrLog;
}

QByteArray SimDataLog::read(std::uint32_t address, int count) const
{
    QByteArray out(count, char(0xFF));
    for (int i = 0; i < count; ++i) {
        // Widened to 64 bits so an address near the top cannot wrap around into low flash.
        const std::uint64_t a = std::uint64_t(address) + std::uint64_t(i);
        if (a < std::uint64_t(kFlashSize))
            out[i] = m_flash[qsizetype(a)];
    }
    return out;
}

void SimDataLog::write(std::uint32_t address, const QByteArray& bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        const std::uint64_t a = std::uint64_t(address) + std::uint64_t(i);
        if (a < std::uint64_t(kFlashSize))
            m_flash[qsizetype(a)] = bytes[i];
    }
}

} // namespace zt::sim
