#pragma once

#include <QString>

namespace zt {

// The value columns of the production sheet's grids, as the configuration
// pages see them: while the sheet reads a detector (FlagCurrentValue) their
// decoders copy into it, while it writes one (FlagSendAllSettings) their
// senders take their values from it. Rows as the sheet lists them.
class ProductionSheetLink {
public:
    enum class Grid {
        Settings,
        CoefO2,
        CoefCO,
        CoefH2S,
        Accelerator,
        GasRange,
        VoltRange,
        Alarms,
        Radio,
        SensorStatus,
    };

    virtual ~ProductionSheetLink() = default;
    [[nodiscard]] virtual QString value(Grid grid, int row) const = 0;
    virtual void setValue(Grid grid, int row, const QString& text) = 0;
};

} // namespace zt
