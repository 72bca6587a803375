#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <cmath>
#include <vector>

namespace zt {

// What one calibration, or one calibration reset, did to a detector: kept
// for whoever records the detector's history.
struct CalibrationOutcome {
    enum class Kind { Zero, Span, Reset };
    enum class Result { Passed, Failed, Cancelled };

    // The four coefficients a calibration changes: InitOfs, InitAmp, TarOfs,
    // TarAmp. NaN where they were never read.
    using Coefs = std::array<double, 4>;
    static constexpr Coefs kUnknown{NAN, NAN, NAN, NAN};

    struct Sensor {
        QString gas;   // "O2", "E-Chem", "CO", "H2S", "CxHy"
        QString units; // the unit caption of its reference
        double reference = NAN; // in units; NaN: none (zero calibration, reset)
        double asFound = NAN;   // reading before anything changed; NaN: not read
        double asLeft = NAN;    // reading at the end; NaN: not read
        Coefs before = kUnknown;
        Coefs after = kUnknown;  // as read back at the end
        bool readBackMatched = false; // the detector holds what the run meant to leave
        QString dropped;              // why this sensor was not calibrated; empty: it was
    };

    Kind kind = Kind::Zero;
    Result result = Result::Failed;
    std::vector<Sensor> sensors;
};

} // namespace zt

Q_DECLARE_METATYPE(zt::CalibrationOutcome)
