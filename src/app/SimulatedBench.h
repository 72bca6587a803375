#pragma once

#include "sim/SimController.h"
#include "sim/SimDetector.h"
#include "sim/SimTag.h"

#include <memory>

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
};

} // namespace zt
