#include "config/CoefficientText.h"

#include "device/NumberText.h"

#include <cmath>
#include <limits>

namespace zt {

float textToSingle(const QString& text, QChar separator)
{
    const double value = strToFloat(ReplaceDot(text, separator), separator);
    // The detector would take an infinity for a coefficient; refuse it here.
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw ConversionError(ConversionError::Kind::Float, text);
    return static_cast<float>(value);
}

QString singleToText(float value, QChar separator) { return floatToStr(double(value), separator); }

} // namespace zt
