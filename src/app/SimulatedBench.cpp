#include "app/SimulatedBench.h"

#include "sim/SimDetectorFirmware.h"

namespace zt {

SimulatedBench::SimulatedBench(Clock& clock)
    : m_detector(std::make_unique<sim::SimDetectorFirmware>(clock)), m_controller(clock)
{
    // Plugged before start-up: the first device change finds it.
    m_reader = &m_controller.plugReader(false);
    m_reader->setTag(&m_tag, m_detector.get());
}

sim::SimReader& SimulatedBench::plugLockedReader(HidOpenError error)
{
    sim::SimReader& r = m_controller.plugReader(false);
    m_controller.setOpenFails(r.instanceId(), true, error);
    return r;
}

} // namespace zt
