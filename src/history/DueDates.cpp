/*
 * Works out, for each detector, when it was last calibrated and when it next falls due, from its
 * latest calibration per gas and the per-gas intervals in the settings. buildFleet groups the
 * calibration list by serial and passes each detector's share to dueStatus.
 */
#include "history/DueDates.h"

#include <QHash>

namespace zt::history {

DueStatus dueStatus(const std::vector<LastCalibration>& calibrations, const HistorySettings& settings,
                    const QDateTime& nowUtc)
{
    DueStatus s;
    for (const LastCalibration& c : calibrations) {
        // Records without an end time cannot date anything, so they count neither as last
        // calibration nor toward a due date.
        if (!c.endUtc.isValid())
            continue;
        if (!s.lastCalibrationUtc.isValid() || c.endUtc > s.lastCalibrationUtc)
            s.lastCalibrationUtc = c.endUtc;
        const QDateTime due = c.endUtc.addDays(settings.intervalFor(c.gas));
        // The earliest due date wins. For example, gas A ended on day 0 with a 180-day interval
        // and gas B on day 10 with 90 days give day 100, so dueGas is B. On a tie the first record
        // seen is kept, because the test is a strict less-than.
        if (!s.dueUtc.isValid() || due < s.dueUtc) {
            s.dueUtc = due;
            s.dueGas = c.gas;
        }
    }
    // No valid due date, whether from no records or only invalid ones, counts as overdue. A due
    // time equal to now is also overdue.
    s.overdue = !s.dueUtc.isValid() || s.dueUtc <= nowUtc;
    return s;
}

std::vector<FleetRow> buildFleet(const std::vector<DetectorSummary>& detectors,
                                 const std::vector<LastCalibration>& calibrations, const HistorySettings& settings,
                                 const QDateTime& nowUtc)
{
    QHash<QString, std::vector<LastCalibration>> bySerial;
    for (const LastCalibration& c : calibrations)
        bySerial[c.serial].push_back(c);
    std::vector<FleetRow> rows;
    rows.reserve(detectors.size());
    for (const DetectorSummary& d : detectors)
        rows.push_back({d, dueStatus(bySerial.value(d.serial), settings, nowUtc)});
    return rows;
}

} // namespace zt::history
