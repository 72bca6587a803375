#include "sim/SimDetectorFirmware.h"

// A write the detector acknowledges but does not keep: the answer is the
// usual one, the state stays as it was.

namespace zt::sim {

void SimDetectorFirmware::execute(SimTag& tag, const Request& req)
{
    if (dropNextWriteOf < 0 || req.command != dropNextWriteOf) {
        SimDetector::execute(tag, req);
        return;
    }
    dropNextWriteOf = -1;
    const State before = state;
    SimDetector::execute(tag, req);
    state = before;
}

} // namespace zt::sim
