#pragma once

#include "protocol/FirmwareImage.h"
#include "sim/SimTag.h"

#include <QByteArray>
#include <QList>

#include <limits>
#include <optional>

namespace zt {
class Clock;
} // namespace zt

namespace zt::sim {

// The bootloader's flash programming, as it works on tag memory while the
// bootloader runs:
//
// - C0D0 in block 0 erases the application flash; once done, block 0 reads
//   C1 D1.
// - Block 0 written with a B0A0 header completes a page (blocks 1 … 97 came
//   before it): the page's header and CRC are checked, a good page goes into
//   flash and block 0 then reads B1 A1 and the page number; a bad page gets
//   no marker, so the tool sends it again.
// - Block 1 written while block 0 holds E0 F0 completes the end block: its
//   version is taken.
// - The 5588 word (handled by the bootloader) starts the new firmware when
//   an erase, pages and an end block came before it.
class SimFlashProgrammer {
public:
    struct Faults {
        bool eraseNeverEnds = false;
        int missingMarkerReads = 0; // this many reads of a good page's marker find none
    };

    // An application flash erase and the programming of one page.
    static constexpr int kEraseMs = 800;
    static constexpr int kPageProgramMs = 2;
    // Application flash (erased: empty, read as 0xFF); a page beyond it gets no marker.
    static constexpr int kFlashBytes = 256 * 1024;

    explicit SimFlashProgrammer(Clock& clock);

    // A block written while the bootloader idles; true when it was one of
    // the programmer's words (the bootloader leaves it alone then).
    bool blockWritten(SimTag& tag, int block, const QByteArray& data);
    // Before a read: true while block 0 shows the programmer's state rather
    // than the bootloader's idle marker.
    bool beforeRead(SimTag& tag, int firstBlock);
    // The 5588 word: the version of a complete transfer, once; the
    // programmer is idle again afterwards.
    std::optional<firmware::Version> takeNewFirmware();
    // The bootloader starts afresh (the detector restarts into it).
    void reset();

    Faults faults;

    // For assertions.
    [[nodiscard]] int erases() const { return m_erases; }
    [[nodiscard]] bool erased() const { return m_state != State::Idle && m_state != State::Erasing; }
    [[nodiscard]] const QList<int>& pagesTaken() const { return m_pagesTaken; }
    [[nodiscard]] int badPages() const { return m_badPages; }
    [[nodiscard]] const QByteArray& flash() const { return m_flash; }
    [[nodiscard]] std::optional<firmware::Version> endBlockVersion() const { return m_version; }

private:
    enum class State { Idle, Erasing, Erased };
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    void pageCompleted(SimTag& tag);
    void showDue(SimTag& tag);

    Clock& m_clock;
    State m_state = State::Idle;
    double m_eraseDoneAtMs = kNever;
    // A marker due in block 0 from this time on.
    std::optional<int> m_markerPage;
    double m_markerAtMs = kNever;
    std::optional<firmware::Version> m_version;
    QByteArray m_flash;
    QList<int> m_pagesTaken;
    int m_badPages = 0;
    int m_pagesSinceErase = 0;
    int m_erases = 0;
};

} // namespace zt::sim
