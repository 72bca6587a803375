#pragma once

#include "protocol/Radio.h"
#include "protocol/WorkStatistics.h"

#include <functional>

namespace zt::sim {

class SimDetector;

// The detector's LoRa radio: its settings (52 reads, 45 writes) and its two
// session keys (72 reads, 71 writes).
struct SimRadioState {
    radio::RadioSettings settings = factoryRadioSettings();
    radio::SessionKeys keys = factorySessionKeys();

    // Three channels in the European band, a send every minute.
    static radio::RadioSettings factoryRadioSettings();
    // This simulated detector's own keys (not a key of the program's).
    static radio::SessionKeys factorySessionKeys();
};

// The detector's work statistics: counters that grow with the time the
// detector runs, zeroed by 56.
struct SimWorkStatistics {
    // The counters at the last reset (or as a test sets them): a detector
    // that has seen a few months of use.
    workstat::Counters base{1260,    86400,   7776000, 604800, 2592000, 5184000, 345600, 1209600,
                            0,       3600,    172800,  2419200, 4320000, 864000, 7200,   0};
    // While set, the running counters grow by one per second since the
    // last reset; cleared, the answer is exactly `base`.
    bool moves = true;
    double resetAtMs = 0;

    // What 55 answers `elapsedMs` after the simulation started. The
    // counters wrap like the detector's 32-bit ones.
    [[nodiscard]] workstat::Counters at(double elapsedMs) const;
    void reset(double elapsedMs);
};

// Installs the handlers of 45, 52, 71 and 72 on `detector`; `malformed`
// runs for a write too short for its command, which changes nothing.
void installRadioHandlers(SimDetector& detector, SimRadioState& radio, std::function<void()> malformed);
// Installs the handlers of 55 and 56; `elapsedMs` gives the detector's time.
void installStatisticsHandlers(SimDetector& detector, SimWorkStatistics& statistics,
                               std::function<double()> elapsedMs);

} // namespace zt::sim
