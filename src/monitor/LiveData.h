#pragma once

// The live-data snapshot of command 20 and what the Monitoring page derives
// from it: the decoding into its record (protocol/Defines.h), the 18 chart
// values of one sample, the battery rule, the seconds-after-start time base
// and the averaging window.

#include "protocol/Defines.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace zt {

namespace live {

constexpr int kPayloadSize = 32;
constexpr int kSeriesCount = 18;
// Series 17 ("SNS_REF") is plotted on the time base of the others and
// cleared with them, but not exported.
constexpr int kSnsRefSeries = 17;
constexpr int kExportedSeries = 17;
constexpr int kBattAdcSeries = 14;
constexpr int kBattVoltSeries = 15;

// Volts per ADC code: the exact quotient, not a rounded 0.00061.
constexpr long double kVoltsPerCode = 2.5L / 4095.0L;

enum class TimeMode { SecondsAfterStart, Time };

// Fields from the answer payload (offset 0 = tag byte 24); bytes missing
// from a short payload read as 0. RawString is left empty.
[[nodiscard]] TGetDataSensorsS_struct decode(const QByteArray& payload);
// " 0A FF ..." : a blank and two upper-case hex digits per byte.
[[nodiscard]] QString hexDump(const QByteArray& bytes);

[[nodiscard]] double millivolts(std::uint16_t code);
// Battery volts behind the detector's 1:2 divider.
[[nodiscard]] double dividerVolts(std::uint16_t code);

// The last battery values plotted while the battery word was not 0.
struct BatteryValues {
    double VBNotNull1 = 0; // series 14
    double VBNotNull2 = 0; // series 15
};
// A word of 0 is a missing reading and leaves both values; otherwise the
// mode decides how the word is read.
void applyBatteryRule(std::uint16_t Batt, TimeMode mode, BatteryValues& values);

// The 18 chart values of one sample, series 14 and 15 from `battery`
// (after applyBatteryRule).
[[nodiscard]] std::array<double, kSeriesCount> seriesValues(const TGetDataSensorsS_struct& r,
                                                            const BatteryValues& battery);

// X of a sample in Seconds-After-Start mode: whole Unix seconds between the
// time base and now, plus the millisecond part of now.
[[nodiscard]] double secondsAfterStart(const QDateTime& now, const QDateTime& TimePollData);

// X of a sample in Time mode as the chart keeps it (Unix seconds with
// milliseconds), and the day number the export writes for it (days since
// 1899-12-30 in local time, with fraction).
[[nodiscard]] double timeKey(const QDateTime& now);
[[nodiscard]] double dayNumberOfTimeKey(double key);

// Moving averages of the three electrochemical ADC codes (O2/E-Chem, CO,
// H2S). Rows a sample never reached read as 0, which is also what a row
// added by enlarging the window holds; only rows in use are stored.
class AveragingWindow {
public:
    using Codes = std::array<std::uint16_t, 3>;
    using Means = std::array<double, 3>;

    // One sample with a window of `N` rows (N >= 1): the means to show.
    // While the window fills, the means are of the samples before this one.
    Means step(const Codes& codes, int N);
    void reset() { CounterFullBuff = 0; }

    int CounterFullBuff = 0;
    std::vector<Codes> AverBuf;
    Codes BufVolt{};

private:
    [[nodiscard]] Codes row(int i) const;
    [[nodiscard]] static Means meanOf(const std::vector<Codes>& rows, int count);
};

} // namespace live
} // namespace zt
