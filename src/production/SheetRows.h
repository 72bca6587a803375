#pragma once

// The grids of the production sheet: their labels and row names, as the
// page shows them and configuration files name them.

#include "config/ProductionSheetLink.h"

#include <QString>
#include <QStringList>

namespace zt::sheetrows {

// Grids by ProductionSheetLink::Grid, then the device information the read
// ends with (never shown).
constexpr int kDeviceInfoGrid = int(ProductionSheetLink::Grid::SensorStatus) + 1;
constexpr int kGridCount = kDeviceInfoGrid + 1;

// Row names (the "Settings" grid: the current settings layout's names) and
// label of a grid; nothing for an index that is no grid.
[[nodiscard]] QStringList rowNames(int index);
[[nodiscard]] QString label(int index);

} // namespace zt::sheetrows
