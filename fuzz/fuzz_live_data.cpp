// Answers of command 20 and the chart values of one sample.

#include "FuzzInput.h"
#include "monitor/LiveData.h"

using namespace zt;

// Decodes a command-20 answer, applies the battery rule in both time modes and builds chart
// values, checking padding and hex-dump length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    const TGetDataSensorsS_struct record = live::decode(payload);
    // A short payload must decode like itself padded with zero bytes to kPayloadSize.
    fuzz::require(live::decode(payload.leftJustified(live::kPayloadSize, '\0')) == record,
                  "missing bytes read as zero");
    for (const auto mode : {live::TimeMode::SecondsAfterStart, live::TimeMode::Time}) {
        // A fresh BatteryValues per mode keeps one mode's result out of the other.
        live::BatteryValues battery;
        live::applyBatteryRule(record.Batt, mode, battery);
        (void)live::seriesValues(record, battery);
    }
    // At most 64 bytes are dumped: a 10-byte payload gives 30 characters, a 100-byte one 192.
    fuzz::require(live::hexDump(payload.left(64)).size() == 3 * qMin<qsizetype>(payload.size(), 64), "three characters a byte");
    return 0;
}
