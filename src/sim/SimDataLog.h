#pragma once

#include <QByteArray>

#include <cstdint>

namespace zt::sim {

// The detector's 256 KiB flash with its data-log ring (flash addresses
// 10240 … 262143): records in the layout of the firmware's version, written
// one after the other from the ring's start and wrapping at its end; the
// write address is where the next record goes.
class SimDataLog {
public:
    static constexpr int kFlashSize = 256 * 1024;

    // Fills the ring with plausible records: `full` rings have wrapped and
    // hold a record in every slot, the oldest at the write address; others
    // hold records from the ring's start up to the write address and erased
    // flash after it. The newest record is stamped `newestTime`, each older
    // one `intervalSeconds` earlier. `writeSlot` is the write address as a
    // record index from the ring's start.
    void fill(int version, int writeSlot, std::uint32_t newestTime, int intervalSeconds, bool full);
    // Erased flash over the whole ring; the write address back at its start.
    void erase();

    [[nodiscard]] bool filled() const { return m_version != 0; }
    [[nodiscard]] int version() const { return m_version; }
    [[nodiscard]] std::uint32_t writeAddress() const { return m_writeAddress; }
    void setWriteAddress(std::uint32_t a) { m_writeAddress = a; }
    // Record slots of the ring in this layout.
    [[nodiscard]] int slotCount() const;

    // `count` flash bytes from `address`; bytes past the flash read as erased.
    [[nodiscard]] QByteArray read(std::uint32_t address, int count) const;
    // Overwrites flash bytes (tests shape a ring of their own).
    void write(std::uint32_t address, const QByteArray& bytes);

private:
    QByteArray m_flash = QByteArray(kFlashSize, char(0xFF));
    int m_version = 0;
    std::uint32_t m_writeAddress = 0;
};

} // namespace zt::sim
