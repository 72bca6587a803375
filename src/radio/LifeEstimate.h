#pragma once

// The battery-life estimate of one radio channel, and the average over the
// channels in use, as the Radio page shows them.

#include <QChar>
#include <QString>
#include <QStringList>

namespace zt::radio {

// The text a channel shows while nothing can be estimated. Always with a
// comma: the detector tool has always written it so.
inline const QString kLifeResetText = QStringLiteral("0,00 years (0 days)");

// Years a battery lasts sending a packet every `period` seconds on one
// channel with spreading factor `sf` and transmit power `power` dBm:
// airtime per packet E = e^(0.65689463 sf) × 0.000536592 s, duty D = E /
// (60 − E), current I = 145.29 P² − 719.22 P + 32870, years = 4000 /
// (D I / 1000 + 0.093) × period / 24 / 365 / 60, kept as a single. A
// period of 0 gives 0.
[[nodiscard]] float lifeYears(int sf, int power, int period);
// years × 365, rounded to the nearest day (ties to even).
[[nodiscard]] long long lifeDays(float years);
// "0,36 years (132 days)" with the system's separator.
[[nodiscard]] QString lifeText(float years, QChar separator);

// The average text: the first four characters of each channel's life text
// read as a number (with either decimal mark, so the reset text counts as
// 0 on a "." system too), summed and divided by `channelsInUse`, "0.00"
// followed by " (years)". Empty when no channel is in use. A text that does
// not start with a number counts as 0.
[[nodiscard]] QString averageText(const QStringList& lifeTexts, int channelsInUse, QChar separator);

} // namespace zt::radio
