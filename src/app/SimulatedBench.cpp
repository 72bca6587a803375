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

sim::SimDetectorFirmware& SimulatedBench::firmware() { return static_cast<sim::SimDetectorFirmware&>(*m_detector); }

void SimulatedBench::setTagLifted(bool lifted)
{
    m_tagLifted = lifted;
    if (m_reader)
        m_reader->setTag(lifted ? nullptr : &m_tag, lifted ? nullptr : m_detector.get());
}

void SimulatedBench::setReaderUnplugged(bool unplugged)
{
    if (unplugged && m_reader) {
        const auto id = m_reader->instanceId();
        m_reader = nullptr;
        m_controller.unplug(id);
    } else if (!unplugged && !m_reader) {
        m_reader = &m_controller.plugReader(true);
        setTagLifted(m_tagLifted);
    }
}

} // namespace zt
