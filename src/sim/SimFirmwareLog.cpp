#include "sim/SimDetectorFirmware.h"

#include "nfc/CommandNumbers.h"
#include "platform/Clock.h"
#include "protocol/LittleEndian.h"
#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"

// The data-log commands of the detector's application: its write address
// (51) and the erase of the ring (19).

namespace zt::sim {
namespace {

// Where a ring that has wrapped was being written when the detector left
// the factory bench: a little past its middle.
constexpr double kWritePositionOfRing = 0.62;

} // namespace

SimDataLog& SimDetectorFirmware::dataLog()
{
    if (!m_dataLog.filled()) {
        const int version = logrec::layoutVersion(state.sw_maj, state.sw_min);
        const int ringSlots = int(logblk::DefEndaddrLog - logblk::DefStartaddrLog) / logrec::recordSize(version);
        m_dataLog.fill(version, int(ringSlots * kWritePositionOfRing), deviceTime(), kLogIntervalSeconds, true);
    }
    return m_dataLog;
}

void SimDetectorFirmware::installLogHandlers()
{
    setHandler(cmd::kGetLastLogAddr, [this](const QByteArray&) {
        QByteArray out;
        le::append32(out, dataLog().writeAddress());
        return out;
    });
    setHandler(cmd::kClearLog, [this](const QByteArray&) {
        dataLog().erase();
        m_eraseDoneAtMs = m_clock.elapsedMs() + kEraseMs;
        return QByteArray();
    });
}

} // namespace zt::sim
