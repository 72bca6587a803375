/*
 * Computes one radio channel's battery-life estimate in years and days, and formats it with the
 * system's decimal separator. It also builds the average text across channels. lifeText turns
 * lifeYears' result into text by way of lifeDays. averageText then reads those texts back as
 * numbers, so it depends on the "0,00" shape that lifeText and the reset text produce.
 */
#include "radio/LifeEstimate.h"

#include "device/NumberText.h"

#include <cmath>

namespace zt::radio {
namespace {

// These are the coefficients of the formula given with lifeYears; every intermediate value is long
// double, and only the final result is narrowed to float.
constexpr long double kAirtimeExponent = 0.65689463L;
constexpr long double kAirtimeFactor = 0.000536592L;
constexpr long double kMinute = 60.0L;
constexpr long double kCurrentSquare = 145.29L;
constexpr long double kCurrentLinear = 719.22L;
constexpr long double kCurrentConstant = 32870.0L;
constexpr long double kCapacity = 4000.0L;
constexpr long double kSleepLoad = 0.093L;
constexpr int kDaysPerYear = 365;
constexpr int kAverageChars = 4;

} // namespace

float lifeYears(int sf, int power, int period)
{
    if (period == 0)
        return 0.0f;
    const long double e = std::exp(kAirtimeExponent * sf) * kAirtimeFactor;
    const long double d = e / (kMinute - e);
    const long double p = power;
    const long double i = kCurrentSquare * p * p - kCurrentLinear * p + kCurrentConstant;
    // Worked example: SF 9, power 6, period 600 gives E ≈ 0.1983, D ≈ 0.003315 and I = 33785.12.
    // That yields 4000 / (0.1120 + 0.093) ≈ 19511, then × 600 / 24 / 365 / 60 ≈ 22.3 years.
    const long double years = kCapacity / (d * i / 1000.0L + kSleepLoad) * period / 24 / kDaysPerYear / kMinute;
    return static_cast<float>(years);
}

long long lifeDays(float years)
{
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return static_cast<long long>(std::nearbyint(double(years) * kDaysPerYear));
}

QString lifeText(float years, QChar separator)
{
    return formatFloat(years, u"0.00", separator) + QStringLiteral(" years (") + QString::number(lifeDays(years)) +
           QStringLiteral(" days)");
}

QString averageText(const QStringList& lifeTexts, int channelsInUse, QChar separator)
{
    if (channelsInUse <= 0)
        return {};
    double sum = 0;
    for (const QString& text : lifeTexts) {
        try {
            // Only four characters are taken, so a life of "22,27 years" is summed as 22.2. The
            // first channel's "0,36 years" is summed as 0.36.
            sum += strToFloat(ReplaceDot(text.left(kAverageChars), separator), separator);
        } catch (const ConversionError&) {
            // Nothing estimated for this channel.
        }
    }
    // The divisor is the caller's in-use count, not the list size. Texts for 2.00, 1.00 and the
    // reset text with two channels in use give 3.00 / 2 = "1.50 (years)".
    return formatFloat(sum / channelsInUse, u"0.00", separator) + QStringLiteral(" (years)");
}

} // namespace zt::radio
