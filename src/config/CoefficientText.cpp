#include "config/CoefficientText.h"

#include "device/NumberText.h"

#include <cmath>
#include <limits>

namespace zt {

float textToSingle(const QString& text, QChar separator)
{
    const double value = strToFloat(ReplaceDot(text, separator), separator);
    constexpr double kMax = double(std::numeric_limits<float>::max());
    if (std::fabs(value) > kMax) {
        // The largest single shows as 3,40282346638529E38, a little above
        // it: a text within half the last step of the single range is that
        // single, so a coefficient read back is sent back unchanged.
        constexpr double kHalfLastStep = kMax * (std::numeric_limits<float>::epsilon() / 4);
        if (std::fabs(value) - kMax < kHalfLastStep)
            return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        // The detector would take an infinity for a coefficient; refuse it here.
        throw ConversionError(ConversionError::Kind::Float, text);
    }
    return static_cast<float>(value);
}

QString singleToText(float value, QChar separator) { return floatToStr(double(value), separator); }

} // namespace zt
