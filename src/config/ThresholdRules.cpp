/*
 * Checks alarm thresholds against fixed limits and converts them between displayed decimal values
 * and the 16-bit values a detector stores, where stored equals value times scale. Writes go
 * through storedScaled, which formats the scaled product as text and parses it as an integer
 * before checking its range; reads go back with thresholdText. Messages name thresholds in table
 * order from kThresholdNames.
 */
#include "config/ThresholdRules.h"

#include "device/NumberText.h"

#include <cmath>

namespace zt {
namespace {

constexpr double kLowest = 0;
constexpr double kHighest = 600;
constexpr double kAir = 20.9; // O2 in air, %
// The largest uint16_t; storedScaled rejects anything above it rather than keeping only the low
// bits.
constexpr double kLargestStored = 65535;

struct ThresholdName {
    const char* english;
    const char* russian;
};
// Table order.
constexpr ThresholdName kThresholdNames[alarms::kThresholdCount] = {
    {"CxHy: Alarm1", "CxHy: Порог1"}, {"O2/E-Chem: Alarm1", "O2/E-Chem: Порог1"},
    {"CO: Alarm1", "CO: Порог1"},     {"H2S: Alarm1", "H2S: Порог1"},
    {"CxHy: Alarm2", "CxHy: Порог2"}, {"O2/E-Chem: Alarm2", "O2/E-Chem: Порог2"},
    {"CO: Alarm2", "CO: Порог2"},     {"H2S: Alarm2", "H2S: Порог2"},
};

using namespace alarms;

std::uint16_t storedFromProduct(double product, QChar separator)
{
    // The & 0xFFFF keeps the low 16 bits of the parsed integer, e.g. 70000 becomes 4464.
    return static_cast<std::uint16_t>(strToInt(floatToStr(product, separator)) & 0xFFFF);
}

} // namespace

double thresholdCellValue(const QString& text, QChar separator)
{
    return strToFloat(ReplaceDot(text, separator), separator);
}

QStringList thresholdCheckFailures(const ThresholdValues& v, QChar sep)
{
    const QString lowest = floatToStr(kLowest, sep);
    const QString highest = floatToStr(kHighest, sep);
    const QString air = floatToStr(kAir, sep);
    QStringList out;
    if (v[CxHyAlarm1] < kLowest)
        out << QStringLiteral("CxHy: Alarm1 must be > or = ") + lowest;
    if (v[COAlarm1] < kLowest)
        out << QStringLiteral("CO: Alarm1 must be > or = ") + lowest;
    if (v[H2SAlarm1] < kLowest)
        out << QStringLiteral("H2S: Alarm1 must be > or = ") + lowest;
    if (v[CxHyAlarm2] > kHighest)
        out << QStringLiteral("CxHy: Alarm2 must be < or = ") + highest;
    if (v[H2SAlarm2] > kHighest)
        out << QStringLiteral("H2S: Alarm2 must be < or = ") + highest;
    if (v[CxHyAlarm1] >= v[CxHyAlarm2])
        out << QStringLiteral("CxHy: Alarm1 must be < or = Alarm2!");
    if (v[COAlarm1] >= v[COAlarm2])
        out << QStringLiteral("CO: Alarm1 must be < or = Alarm2!");
    if (v[H2SAlarm1] >= v[H2SAlarm2])
        out << QStringLiteral("H2S: Alarm1 must be < or = Alarm2!");
    if (v[O2Alarm1] >= kAir)
        out << QStringLiteral("O2/E-Chem: Alarm1 must be < ") + air + QStringLiteral(" %!");
    if (v[O2Alarm2] <= kAir)
        out << QStringLiteral("O2/E-Chem: Alarm2 must be > ") + air + QStringLiteral(" %!");
    return out;
}

// Each failure is prefixed with \n\r, so an empty list gives an empty text and any other message
// begins with a line break.
QString thresholdCheckMessage(const QStringList& failures)
{
    QString out;
    for (const QString& f : failures)
        out += QStringLiteral("\n\r") + f;
    return out;
}

std::uint16_t scaledThreshold(double value, int scale, QChar separator)
{
    return storedFromProduct(value * scale, separator);
}

std::uint16_t scaledThresholdRounded(double value, int scale, QChar separator)
{
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return storedFromProduct(std::nearbyint(value * scale), separator);
}

std::optional<std::uint16_t> storedScaled(double value, int scale, QChar separator, bool rounded)
{
    // A text that is not a whole number after scaling stops the write with
    // its conversion error first, whatever its size.
    const std::uint16_t stored =
        rounded ? scaledThresholdRounded(value, scale, separator) : scaledThreshold(value, scale, separator);
    const double whole = std::nearbyint(value * scale);
    if (whole < 0 || whole > kLargestStored)
        return std::nullopt;
    return stored;
}

QString unstorableThreshold(int index, QChar separator, bool english)
{
    const ThresholdName& name = kThresholdNames[index];
    // The limit is shown in display units: with scale 10 it reads 6553.5 with a dot separator.
    // index must lie within the name table.
    const QString largest = floatToStr(kLargestStored / alarms::scaleOf(index), separator);
    return english ? QStringLiteral("%1 must be from 0 to %2").arg(QString::fromUtf8(name.english), largest)
                   : QStringLiteral("%1: допустимы значения от 0 до %2").arg(QString::fromUtf8(name.russian), largest);
}

QString thresholdText(std::uint16_t stored, int scale, QChar separator)
{
    // Undoes the scaling: 125 stored with scale 10 reads 12.5, formatted with the given separator.
    return floatToStr(double(stored) / scale, separator);
}

} // namespace zt
