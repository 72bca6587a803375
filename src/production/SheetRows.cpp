#include "production/SheetRows.h"

#include "protocol/SettingsTable.h"

#include <vector>

namespace zt::sheetrows {
namespace {

using Grid = ProductionSheetLink::Grid;

struct GridSpec {
    const char* label;
    std::vector<const char*> rows;
};

// In grid order (ProductionSheetLink::Grid, then the device information).
const GridSpec kSpecs[kGridCount] = {
    {"Settings", {}}, // the settings table's own row names
    {"Coef O2",
     {"InitOfs", "InitAmp", "TarOfs", "TarAmp", "dT", "CoefD0", "CoefD1", "CoefD2", "CoefD3", "CoefT0", "CoefT1",
      "CoefT2", "CoefT3", "dPRS", "CoefP0", "CoefP1", "CoefP2", "CoefP3", "CoefP4"}},
    {"Coef CO",
     {"InitOfs", "InitAmp", "TarOfs", "TarAmp", "dT", "CoefD0", "CoefD1", "CoefT0", "CoefT1", "CoefT2", "CoefT3",
      "CoefB0", "CoefB1", "CoefB2"}},
    {"Coef H2S",
     {"InitOfs", "InitAmp", "TarOfs", "TarAmp", "dT", "CoefD0", "CoefD1", "CoefT0", "CoefT1", "CoefT2", "CoefT3",
      "CoefB0", "CoefB1", "CoefB2"}},
    {"Sensor Accelerator", {"K_O2/E-Chem", "K_CO", "K_H2S", "K_CH4"}},
    {"Gas Range",
     {"CH4(zero)", "O2(zero)", "CO(zero)", "H2S(zero)", "CH4(max)", "O2(max)", "CO(max)", "H2S(max)"}},
    {"Volt Range", {"O2(min)", "O2(max)", "CO(min)", "CO(max)", "H2S(min)", "H2S(max)"}},
    {"Alarms", {"CH4(L1)", "O2(L1)", "CO(L1)", "H2S(L1)", "CH4(L2)", "O2(L2)", "CO(L2)", "H2S(L2)"}},
    {"Radio", {"Freq", "PWR", "Bandwidth", "SF", "CR", "Addr", "Period"}},
    {"Sensors Status", {"O2/E-Chem", "CO", "H2S", "CxHy"}},
    {"Device Information",
     {"Beep", "Vibro", "Alarm", "Version SW", "ID sensor board", "ID CPU", "Date/Time", "Sensor 1", "Sensor 2"}},
};

} // namespace

QStringList rowNames(int index)
{
    QStringList out;
    if (index < 0 || index >= kGridCount)
        return out;
    if (index == int(Grid::Settings)) {
        for (const auto& f : settings::fields(settings::Layout::Current))
            out << QString::fromUtf8(f.name);
    } else {
        for (const char* name : kSpecs[index].rows)
            out << QString::fromUtf8(name);
    }
    return out;
}

QString label(int index)
{
    return index >= 0 && index < kGridCount ? QString::fromUtf8(kSpecs[index].label) : QString();
}

} // namespace zt::sheetrows
