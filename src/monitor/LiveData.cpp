#include "monitor/LiveData.h"

#include "protocol/LittleEndian.h"

#include <algorithm>

#include <cmath>

namespace zt::live {
namespace {

using le::s16;
using le::u16;
using le::u32;

// 1899-12-30, day 0 of the day numbers the export writes.
const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

TGetDataSensorsS_struct decode(const QByteArray& payload)
{
    TGetDataSensorsS_struct r;
    r.O2 = u16(payload, 0);
    r.CO = u16(payload, 2);
    r.H2S = u16(payload, 4);
    r.CH4VOL = u16(payload, 6);
    r.CH4LEL = u32(payload, 8);
    r.Press = u32(payload, 12);
    r.O2Volt = u16(payload, 16);
    r.COVolt = u16(payload, 18);
    r.H2SVolt = u16(payload, 20);
    r.TempVolt = u16(payload, 22);
    r.Batt = u16(payload, 24);
    r.SensorTemp = s16(payload, 26);
    r.PressTemp = s16(payload, 28);
    r.CPUTemp = s16(payload, 30);
    return r;
}

QString hexDump(const QByteArray& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = std::uint8_t(c);
        out += u' ';
        out += QLatin1Char(kDigits[b >> 4]);
        out += QLatin1Char(kDigits[b & 0x0F]);
    }
    return out;
}

double millivolts(std::uint16_t code) { return double(code * kVoltsPerCode * 1000.0L); }

double dividerVolts(std::uint16_t code) { return double(code * kVoltsPerCode * 2.0L); }

void applyBatteryRule(std::uint16_t Batt, TimeMode mode, BatteryValues& values)
{
    if (Batt == 0)
        return;
    if (mode == TimeMode::SecondsAfterStart) {
        values.VBNotNull1 = dividerVolts(Batt);
        values.VBNotNull2 = Batt / 100.0;
    } else {
        values.VBNotNull1 = Batt;
        values.VBNotNull2 = dividerVolts(Batt);
    }
}

std::array<double, kSeriesCount> seriesValues(const TGetDataSensorsS_struct& r, const BatteryValues& battery)
{
    return {
        r.O2 / 10.0,
        millivolts(r.O2Volt),
        double(r.O2Volt),
        r.SensorTemp / 100.0,
        r.CO / 10.0,
        millivolts(r.COVolt),
        double(r.COVolt),
        double(r.TempVolt),
        r.H2S / 10.0,
        millivolts(r.H2SVolt),
        double(r.H2SVolt),
        r.CH4VOL / 100.0,
        r.CH4LEL / 100.0,
        double(r.Press),
        battery.VBNotNull1,
        battery.VBNotNull2,
        double(r.CPUTemp),
        double(r.PressTemp),
    };
}

double secondsAfterStart(const QDateTime& now, const QDateTime& TimePollData)
{
    const std::int64_t whole = now.toSecsSinceEpoch() - TimePollData.toSecsSinceEpoch();
    return double(whole) + now.time().msec() / 1000.0;
}

double timeKey(const QDateTime& now) { return double(now.toMSecsSinceEpoch()) / 1000.0; }

double dayNumberOfTimeKey(double key)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::llround(key * 1000.0));
    return double(kDayZero.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / kMsPerDay;
}

AveragingWindow::Codes AveragingWindow::row(int i) const
{
    return i < int(AverBuf.size()) ? AverBuf[std::size_t(i)] : Codes{};
}

AveragingWindow::Means AveragingWindow::meanOf(const std::vector<Codes>& rows, int count)
{
    Means m{};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        std::int64_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += i < int(rows.size()) ? rows[std::size_t(i)][ch] : 0;
        m[ch] = double(sum) / double(count);
    }
    return m;
}

AveragingWindow::Means AveragingWindow::step(const Codes& codes, int N)
{
    N = std::max(N, 1);
    // The window shrinks to N rows; rows beyond what was filled are zeros
    // that need no storage.
    if (int(AverBuf.size()) > N)
        AverBuf.resize(std::size_t(N));
    BufVolt = codes;
    const int c = CounterFullBuff;
    if (c == 0) {
        AverBuf.resize(std::max<std::size_t>(AverBuf.size(), 1));
        AverBuf[0] = BufVolt;
        CounterFullBuff = 1;
        return {double(codes[0]), double(codes[1]), double(codes[2])};
    }
    if (c <= N) {
        const Means m = meanOf(AverBuf, c);
        if (c < N) {
            AverBuf.resize(std::max<std::size_t>(AverBuf.size(), std::size_t(c) + 1));
            AverBuf[std::size_t(c)] = BufVolt;
        }
        CounterFullBuff = c + 1;
        return m;
    }
    // Full: the oldest row leaves, the current sample enters at the end.
    std::vector<Codes> AverBufVolt(static_cast<std::size_t>(N));
    for (int i = 0; i + 1 < N; ++i)
        AverBufVolt[std::size_t(i)] = row(i + 1);
    AverBufVolt[std::size_t(N - 1)] = BufVolt;
    const Means m = meanOf(AverBufVolt, N);
    AverBuf = std::move(AverBufVolt);
    return m;
}

} // namespace zt::live
