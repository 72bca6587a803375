#pragma once

// Coefficient values as the pages show and take them: texts with the
// system's decimal separator, stored by the detector as singles.

#include <QChar>
#include <QString>

namespace zt {

// A typed coefficient: trimmed and given the system's separator
// (ReplaceDot), converted, then rounded to the nearest single. A number just
// past the largest single that rounds to it (the 15-digit text of ±FLT_MAX)
// gives ±FLT_MAX. A text that is not a number, or a number beyond the range
// of a single, throws ConversionError naming the text.
[[nodiscard]] float textToSingle(const QString& text, QChar separator);

// The text form of a stored single: 15 significant digits of its exact
// value, so 1,0147 reads back as 1,01470005512238.
[[nodiscard]] QString singleToText(float value, QChar separator);

} // namespace zt
