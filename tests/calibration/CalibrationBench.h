#pragma once

#include "assembly/DeviceWindowAssembly.h"
#include "calibration/CalibrationGroups.h"
#include "calibration/CalibrationReset.h"
#include "calibration/GasCalibration.h"
#include "config/AlarmsPage.h"
#include "config/SensorUnitsGroup.h"
#include "nfc/CommandNumbers.h"
#include "protocol/Coefficients.h"
#include "support/DeviceBench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zt::test {

// A device window on a simulated detector whose gas readings follow its
// coefficients exactly (no noise), with the calibration groups at hand.
struct CalibrationBench {
    explicit CalibrationBench(bool manufacturing = true, LanguageSetting language = LanguageSetting::English,
                              QChar separator = QChar(','))
        : b([manufacturing, language] {
              DeviceBench::Options o;
              o.manufacturing = manufacturing;
              o.language = language;
              o.open = false;
              return o;
          }()),
          groups(*alarmsPageOf(*b.window).findChild<CalibrationGroups*>())
    {
        b.t.locale.setDecimalSeparator(separator);
        b.open();
        b.detector.state.liveMoves = true;
        b.detector.gas.noiseTenths = 0;
        // The groups are used on the Alarms page.
        b.window->setActivePage(TMDIChild::PageAlarms);
        b.settle();
        b.takeRequests();
        logStart = int(b.logTexts().size());
    }

    GasCalibration& calibration() const { return groups.calibration(); }
    CalibrationReset& reset() const { return groups.reset(); }
    sim::SimGasSensors& gas() { return b.detector.gas; }
    coef::CoefficientImage& coefficients() { return b.detector.state.coefficients; }

    void check(const std::array<QCheckBox*, calb::GasCount>& boxes, std::initializer_list<int> gases)
    {
        for (QCheckBox* c : boxes)
            c->setChecked(false);
        for (int g : gases)
            boxes[std::size_t(g)]->setChecked(true);
    }
    // Runs until the procedure has ended and the window is idle.
    bool runCalibration(std::int64_t limitMs = 30 * 60 * 1000)
    {
        return b.t.clock.runUntil([this] { return !calibration().running() && !b.window->busy(); }, limitMs) &&
               b.settle();
    }
    bool runReset(std::int64_t limitMs = 60000)
    {
        return b.t.clock.runUntil([this] { return !reset().running() && !b.window->busy(); }, limitMs) &&
               b.settle();
    }
    [[nodiscard]] QStringList lines() const { return linesSince(b, logStart); }
    // Payloads of the requests with this command number since the last take.
    [[nodiscard]] QList<QByteArray> payloadsOf(const QList<sim::SimDetector::Request>& requests, int command) const
    {
        QList<QByteArray> out;
        for (const auto& r : requests)
            if (r.command == command)
                out << r.payload;
        return out;
    }

    DeviceBench b;
    CalibrationGroups& groups;
    int logStart = 0;
};

} // namespace zt::test
