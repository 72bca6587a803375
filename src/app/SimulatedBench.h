#pragma once

#include "sim/SimController.h"
#include "sim/SimDetector.h"
#include "sim/SimTag.h"

#include <memory>

namespace zt::sim {
class SimDetectorFirmware;
} // namespace zt::sim

namespace zt {

class Clock;

// The bench behind "/simulate": one reader plugged in, a detector's tag on
// it. Lives for the whole run.
class SimulatedBench {
public:
    explicit SimulatedBench(Clock& clock);
    SimulatedBench(const SimulatedBench&) = delete;
    SimulatedBench& operator=(const SimulatedBench&) = delete;

    [[nodiscard]] sim::SimController& controller() { return m_controller; }
    [[nodiscard]] sim::SimReader& reader() { return *m_reader; }
    [[nodiscard]] sim::SimTag& tag() { return m_tag; }
    [[nodiscard]] sim::SimDetector& detector() { return *m_detector; }
    [[nodiscard]] sim::SimDetectorFirmware& firmware();

    // Faults a trainer shows: the detector's tag lifted off the reader, the
    // reader unplugged (plugging it back makes a new device).
    void setTagLifted(bool lifted);
    [[nodiscard]] bool tagLifted() const { return m_reader && !m_reader->tag(); }
    void setReaderUnplugged(bool unplugged);
    [[nodiscard]] bool readerUnplugged() const { return m_reader == nullptr; }

    // A second reader, plugged in before start-up, that cannot be opened
    // (as without the udev rule): shows what the main window says then.
    // The demo adds it when ZANDREL_SIM_LOCKED_READER is set.
    sim::SimReader& plugLockedReader(HidOpenError error = HidOpenError::PermissionDenied);

private:
    // The tag and detector outlive the reader that points at them.
    sim::SimTag m_tag;
    std::unique_ptr<sim::SimDetector> m_detector;
    sim::SimController m_controller;
    sim::SimReader* m_reader = nullptr;
    bool m_tagLifted = false; // as the menu says, also while the reader is unplugged
};

} // namespace zt
