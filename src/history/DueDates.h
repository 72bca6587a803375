#pragma once

#include "history/HistoryRepository.h"
#include "history/HistorySettings.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace zt::history {

// When a detector was last calibrated and when it is due: each gas is due
// its own interval after its own last passed calibration; the detector is
// due at the earliest of them. A detector with no calibration recorded is
// due now.
struct DueStatus {
    QDateTime lastCalibrationUtc; // invalid: none recorded
    QDateTime dueUtc;             // invalid: none recorded
    QString dueGas;               // the gas that falls due first
    bool overdue = true;
};

// `calibrations` are one detector's (others are ignored by the caller).
[[nodiscard]] DueStatus dueStatus(const std::vector<LastCalibration>& calibrations, const HistorySettings& settings,
                                  const QDateTime& nowUtc);

struct FleetRow {
    DetectorSummary detector;
    DueStatus due;
};

// One row per detector, in serial order.
[[nodiscard]] std::vector<FleetRow> buildFleet(const std::vector<DetectorSummary>& detectors,
                                               const std::vector<LastCalibration>& calibrations,
                                               const HistorySettings& settings, const QDateTime& nowUtc);

} // namespace zt::history
