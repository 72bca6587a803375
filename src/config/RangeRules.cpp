#include "config/RangeRules.h"

#include "config/ThresholdRules.h"
#include "device/NumberText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zt {
namespace {

constexpr int kLowest = 0;
constexpr int kHighest = 600;
constexpr double kLargestStored = 65535;

struct FieldName {
    const char* english;
    const char* russian;
};

// Gas-range table order.
constexpr FieldName kGasRangeNames[ranges::kGasRangeCount] = {
    {"O2/E-Chem: Lower bound", "O2/E-Chem: нижняя граница"},
    {"O2/E-Chem: Upper bound", "O2/E-Chem: верхняя граница"},
    {"CO: Range min", "CO: минимум диапазона"},
    {"CO: Range max", "CO: максимум диапазона"},
    {"H2S: Range min", "H2S: минимум диапазона"},
    {"H2S: Range max", "H2S: максимум диапазона"},
    {"CxHy: Range min", "CxHy: минимум диапазона"},
    {"CxHy: Range max", "CxHy: максимум диапазона"},
};

// Voltage-range table order; the row headings of the grid (Cyrillic О and С).
constexpr FieldName kVoltRangeNames[ranges::kVoltRangeCount] = {
    {"\u041E2/Chem: ADC Range Min", "\u041E2/Chem: минимум АЦП"},
    {"\u041E2/Chem: ADC Range Max", "\u041E2/Chem: максимум АЦП"},
    {"\u0421\u041E: ADC Range Min", "\u0421\u041E: минимум АЦП"},
    {"\u0421\u041E: ADC Range Max", "\u0421\u041E: максимум АЦП"},
    {"H2S: ADC Range Min", "H2S: минимум АЦП"},
    {"H2S: ADC Range Max", "H2S: максимум АЦП"},
};

QString unstorable(const FieldName& name, const QString& largest, bool english)
{
    return english ? QStringLiteral("%1 must be from 0 to %2").arg(QString::fromUtf8(name.english), largest)
                   : QStringLiteral("%1: допустимы значения от 0 до %2").arg(QString::fromUtf8(name.russian), largest);
}

} // namespace

QStringList gasRangeCheckFailures(const GasRangeCheckValues& v)
{
    // The bounds are written as decimal integers.
    const QString lowest = QString::number(kLowest);
    const QString highest = QString::number(kHighest);
    QStringList out;
    if (v.cxhyMin < kLowest)
        out << QStringLiteral("CxHy: Range min must be > or = ") + lowest;
    if (v.coMin < kLowest)
        out << QStringLiteral("CO: Range min must be > or = ") + lowest;
    if (v.h2sMin < kLowest)
        out << QStringLiteral("H2S: Range min must be > or = ") + lowest;
    if (v.cxhyMax > kHighest)
        out << QStringLiteral("CxHy: Range max must be < or = ") + highest;
    if (v.h2sMax > kHighest)
        out << QStringLiteral("H2S: Range max must be < or = ") + highest;
    return out;
}

double rangeValue(const QString& text, QChar separator) { return thresholdCellValue(text, separator); }

std::optional<std::uint16_t> storedRange(double value, int scale, QChar separator, bool rounded)
{
    // The thresholds' own rule: written out, read back, refused if it wraps.
    return storedScaled(value, scale, separator, rounded);
}

QString unstorableGasRange(int index, QChar separator, bool english)
{
    const QString largest = floatToStr(kLargestStored / ranges::gasRangeScale(index), separator);
    return unstorable(kGasRangeNames[index], largest, english);
}

QString unstorableVoltRange(int index, bool english)
{
    return unstorable(kVoltRangeNames[index], QString::number(int(kLargestStored)), english);
}

int gasRangeSheetRow(int index)
{
    const auto it = std::find(kGasRangeBySheetRow.begin(), kGasRangeBySheetRow.end(), index);
    return int(std::distance(kGasRangeBySheetRow.begin(), it));
}

} // namespace zt
