#pragma once

#include <QString>

namespace zt {

// The long operations a device window runs one at a time. Each owns its
// phase, counters and saved values; the window only knows which one runs.
enum class OperationKind {
    FirmwareTransfer,
    BootloaderSession,
    LogRead,
    Calibration,
    CalibrationReset,
    ProductionChain,
    ConfigImport,
};

// "firmware programming", "calibration", … for log lines.
[[nodiscard]] QString operationName(OperationKind kind, bool english);

} // namespace zt
