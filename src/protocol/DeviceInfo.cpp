#include "protocol/DeviceInfo.h"

#include "protocol/LittleEndian.h"

#include <QDate>
#include <QTime>

#include <limits>

namespace zt::devinfo {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
const QDate kEpoch(1970, 1, 1);

using le::u8;
using le::u32;

QString twoPartVersion(std::uint8_t major, std::uint8_t minor)
{
    return QString::number(major) + (minor >= 10 ? QStringLiteral(".") : QStringLiteral(".0")) +
           QString::number(minor);
}

} // namespace

std::optional<DeviceInfoAnswer> decodeDeviceInfo(const QByteArray& payload)
{
    if (payload.size() < kMarkerOffset + 4)
        return std::nullopt;
    DeviceInfoAnswer a;
    a.hasLayoutMarker = u8(payload, kMarkerOffset) == kLayoutMarker0 && u8(payload, kMarkerOffset + 1) == kLayoutMarker1;
    if (payload.size() < answerLength(a.hasLayoutMarker))
        return std::nullopt;

    TGetInfDeviceS_struct& r = a.info;
    r.cpu_id = QString::fromLatin1(payload.left(kCpuIdBytes).toHex().toUpper());
    r.sn = u32(payload, kSerialOffset);
    if (!a.hasLayoutMarker)
        a.battery = static_cast<std::int32_t>(u32(payload, kMarkerOffset));
    const int b = a.hasLayoutMarker ? kBaseWithMarker : kBaseWithoutMarker;
    r.sw_min = u8(payload, b + kSwMin);
    r.sw_maj = u8(payload, b + kSwMaj);
    r.hw_min = u8(payload, b + kHwMin);
    r.hw_maj = u8(payload, b + kHwMaj);
    r.dev_time = u32(payload, b + kDevTime);
    r.InfBeep = u8(payload, b + kInfBeep);
    r.InfVibr = u8(payload, b + kInfVibr);
    r.InfAlarm = u8(payload, b + kInfAlarm);
    r.LastSetTime = u32(payload, b + kLastSetTime);
    r.DSTFlag = u8(payload, b + kDSTFlag);
    r.LogTimeOut = u8(payload, b + kLogTimeOut);
    return a;
}

bool batteryNeedsReplacing(const DeviceInfoAnswer& answer)
{
    return !answer.hasLayoutMarker && answer.battery <= kBatteryLowLimit;
}

QString versionText(std::uint8_t major, std::uint8_t minor) { return twoPartVersion(major, minor); }

DeviceVersions deriveVersions(const TGetInfDeviceS_struct& info)
{
    DeviceVersions v;
    v.swText = versionText(info.sw_maj, info.sw_min);
    v.SW_Dev = v.swText;
    v.SW_Dev.replace(u'.', u'-');
    v.hw_ver = twoPartVersion(info.hw_maj, info.hw_min);
    // The version text's 3rd and 4th characters give the minor version back
    // for a one-digit major below 100; elsewhere ("10.30", "1.100", which
    // would give 10 and pass a current detector for a legacy one) the minor
    // version stands for itself. Either way SWVer is the minor version.
    v.SWVer = info.sw_min;
    v.VerControl = VerControlOf(v.SWVer);
    return v;
}

std::int64_t clockSeconds(const QDateTime& t)
{
    return kEpoch.daysTo(t.date()) * kSecondsPerDay + t.time().msecsSinceStartOfDay() / 1000;
}

std::optional<std::uint32_t> clockValue(const QDateTime& t)
{
    if (!t.isValid())
        return std::nullopt;
    return clockValue(t.date(), t.time());
}

std::optional<std::uint32_t> clockValue(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const std::int64_t s = clockSeconds(QDateTime(date, time, Qt::UTC));
    if (s < 0 || s > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(s);
}

QDateTime dateTimeOfClockValue(std::uint32_t value)
{
    const auto days = std::int64_t(value) / kSecondsPerDay;
    const auto secs = int(std::int64_t(value) % kSecondsPerDay);
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(secs * 1000), Qt::UTC);
}

std::int64_t clockDifference(const QDateTime& now, std::uint32_t dev_time)
{
    return clockSeconds(now) - std::int64_t(dev_time);
}

QByteArray encodeSetTime(std::uint32_t t, std::uint8_t DSTFlag)
{
    QByteArray out;
    le::append32(out, t);
    le::append8(out, DSTFlag);
    return out;
}

QByteArray encodeSetSerialNumber(std::uint32_t sn)
{
    QByteArray out;
    le::append32(out, sn);
    return out;
}

QByteArray encodeRebootDev()
{
    QByteArray out;
    le::append16(out, kRebootGuard);
    return out;
}

QByteArray encodeModeDev(int mode) { return QByteArray(1, static_cast<char>(mode & 0xFF)); }

QByteArray encodeNFCPowerDown(std::uint8_t b) { return QByteArray(1, static_cast<char>(b)); }

QByteArray encodeSetLogTimeOut(int logTimeOut) { return QByteArray(1, static_cast<char>(logTimeOut & 0xFF)); }

} // namespace zt::devinfo
