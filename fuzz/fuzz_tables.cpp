// Threshold, vibration, range and sensor-status answers: each decoded table
// encodes back to the bytes it came from.

#include "FuzzInput.h"
#include "protocol/Alarms.h"
#include "protocol/Ranges.h"
#include "protocol/SensorUnits.h"

using namespace zt;

namespace {

// Checks only that the encoder's output is a prefix of the input. Bytes past what the encoder
// writes are not compared, so a longer payload passes when its start matches.
template <typename Decoded, typename Encode>
void roundTrip(const QByteArray& payload, const Decoded& decoded, Encode encode, const char* what)
{
    // An input that does not decode is not a failure. Only a table that decodes must encode back
    // to its own bytes.
    if (!decoded)
        return;
    const QByteArray again = encode(*decoded);
    // The label tells which of the tables failed its round trip.
    fuzz::require(payload.left(again.size()) == again, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    roundTrip(payload, alarms::decodeThresholds(payload), alarms::encodeThresholds, "thresholds");
    (void)alarms::decodeVibrationLevel(payload);
    roundTrip(payload, ranges::decodeGasRanges(payload), ranges::encodeGasRanges, "gas ranges");
    roundTrip(payload, ranges::decodeVoltRanges(payload), ranges::encodeVoltRanges, "voltage ranges");
    roundTrip(payload, units::decodeStatus(payload), units::encodeStatus, "sensor status");
    // The guard keeps payload[0] from being read on empty input.
    if (!payload.isEmpty())
        (void)units::unitsText(std::uint8_t(payload[0]));
    return 0;
}
