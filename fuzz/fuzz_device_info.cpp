// Answer payloads of command 46 and what the window derives from them.

#include "FuzzInput.h"
#include "protocol/DeviceInfo.h"

using namespace zt;

// Decodes a command-46 answer and, when that succeeds, runs the checks and conversions the window
// makes from it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    const auto answer = devinfo::decodeDeviceInfo(payload);
    // A refused payload has nothing left to check.
    if (!answer)
        return 0;
    // The length required depends on whether the answer carries the layout marker.
    fuzz::require(payload.size() >= devinfo::answerLength(answer->hasLayoutMarker), "decoded from a long enough answer");
    (void)devinfo::batteryNeedsReplacing(*answer);
    const devinfo::DeviceVersions v = devinfo::deriveVersions(answer->info);
    // The legacy flag must equal what VerControlOf gives for the derived firmware number.
    fuzz::require(v.VerControl == devinfo::VerControlOf(v.SWVer), "legacy flag follows the firmware number");
    (void)devinfo::dateTimeOfClockValue(answer->info.dev_time);
    (void)devinfo::dateTimeOfClockValue(answer->info.LastSetTime);
    return 0;
}
