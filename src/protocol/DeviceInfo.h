#pragma once

// Device information (command 46), the detector clock and the payloads of
// the Main page requests. Pure functions: the Main page moves texts between
// its widgets and these.

#include "protocol/Defines.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace zt::devinfo {

// --- Answer to 46 (offsets are answer payload offsets: 0 = tag byte 24) ---

constexpr int kCpuIdBytes = 12;
constexpr int kSerialOffset = 12;
// Bytes 16, 17 = 40 E2 mark the current layout, whose fields start at 24;
// without them bytes 16 … 19 are a signed battery value and fields start at 20.
constexpr int kMarkerOffset = 16;
constexpr std::uint8_t kLayoutMarker0 = 0x40;
constexpr std::uint8_t kLayoutMarker1 = 0xE2;
constexpr int kBaseWithMarker = 24;
constexpr int kBaseWithoutMarker = 20;
// Offsets from the base.
constexpr int kSwMin = 0;
constexpr int kSwMaj = 1;
constexpr int kHwMin = 2;
constexpr int kHwMaj = 3;
constexpr int kDevTime = 4;
constexpr int kInfBeep = 8;
constexpr int kInfVibr = 9;
constexpr int kInfAlarm = 10;
constexpr int kLastSetTime = 12;
constexpr int kDSTFlag = 16;
constexpr int kLogTimeOut = 17;
constexpr int kFieldsLength = 18;

// A legacy answer with a battery value of this or less asks for a new battery.
constexpr std::int32_t kBatteryLowLimit = 3;

struct DeviceInfoAnswer {
    TGetInfDeviceS_struct info; // sens_b stays empty: it is the reader's tag UID text
    bool hasLayoutMarker = false;
    std::int32_t battery = 0;   // legacy layout only
};

// Bytes of the answer payload the decode reads for each layout.
[[nodiscard]] constexpr int answerLength(bool withMarker)
{
    return (withMarker ? kBaseWithMarker : kBaseWithoutMarker) + kFieldsLength;
}

// Decodes the answer payload; nothing when it is too short for its layout.
[[nodiscard]] std::optional<DeviceInfoAnswer> decodeDeviceInfo(const QByteArray& payload);

// "Battery Replaced" is offered (outside manufacturing mode) for a legacy
// answer whose battery value is 3 or less.
[[nodiscard]] bool batteryNeedsReplacing(const DeviceInfoAnswer& answer);

// --- Versions ---

// Firmware before this minor version is legacy (VerControl = 1).
constexpr int kCurrentFirmwareSWVer = 27;
// The CH4 coefficient group exists from this minor version on.
constexpr int kCoefCH4SWVer = 70;
// Below this log interval the interval cannot be set from the Main page.
constexpr int kMinLogTimeOut = 5;

// major + ".0" + minor below 10, major + "." + minor from 10: 1.07, 1.26, 1.85.
[[nodiscard]] QString versionText(std::uint8_t major, std::uint8_t minor);

struct DeviceVersions {
    QString swText;         // "Version SW" value
    QString SW_Dev;         // swText with "-" for "."
    QString hw_ver;         // hardware version text
    std::uint16_t SWVer = 0;
    std::uint16_t VerControl = 0; // 1: legacy firmware
};

// SWVer is the minor version: the number in the 3rd and 4th characters of
// the version text where that gives it back (a one-digit major, a minor
// below 100), the minor version itself everywhere else.
[[nodiscard]] DeviceVersions deriveVersions(const TGetInfDeviceS_struct& info);
[[nodiscard]] constexpr std::uint16_t VerControlOf(int SWVer) { return SWVer < kCurrentFirmwareSWVer ? 1 : 0; }
[[nodiscard]] constexpr bool showsCoefCH4(int SWVer) { return SWVer >= kCoefCH4SWVer; }
[[nodiscard]] constexpr bool logIntervalSettable(int LogTimeOut) { return LogTimeOut >= kMinLogTimeOut; }

// --- Detector clock ---

// The detector counts seconds since 1970-01-01 00:00:00 of local wall-clock
// time: no time zone and no daylight saving enter the conversion. Its dates
// and times are handled zone-free (as UTC), so a wall-clock time that the
// computer's zone skips in spring exists for the detector all the same.
constexpr int kMaxClockDifference = 120;

// Seconds of the wall-clock date and time of `t` since 1970-01-01 00:00:00,
// unbounded and signed.
[[nodiscard]] std::int64_t clockSeconds(const QDateTime& t);
// The clock value of `t`'s wall-clock date and time; nothing for a time the
// detector cannot hold (before 1970 or after 2106-02-07 06:28:15).
[[nodiscard]] std::optional<std::uint32_t> clockValue(const QDateTime& t);
// The same for a date and a time of day as the boxes hold them.
[[nodiscard]] std::optional<std::uint32_t> clockValue(const QDate& date, const QTime& time);
// Wall-clock date and time of a clock value, as a UTC date-time: its date()
// and time() are the detector's, in any zone of the computer.
[[nodiscard]] QDateTime dateTimeOfClockValue(std::uint32_t value);
// d = clock value of now - dev_time, positive when the detector is behind.
[[nodiscard]] std::int64_t clockDifference(const QDateTime& now, std::uint32_t dev_time);
[[nodiscard]] constexpr bool clockMismatch(std::int64_t difference)
{
    return difference > kMaxClockDifference || difference < -kMaxClockDifference;
}

// --- Request payloads of the Main page ---

// The 16-bit value the detector's firmware checks before it reboots (23).
constexpr std::uint16_t kRebootGuard = 0xA55A;

// 3: u32 clock value, u8 daylight-saving flag.
[[nodiscard]] QByteArray encodeSetTime(std::uint32_t t, std::uint8_t DSTFlag);
// 64: u32 serial number.
[[nodiscard]] QByteArray encodeSetSerialNumber(std::uint32_t sn);
// 23: the reboot guard.
[[nodiscard]] QByteArray encodeRebootDev();
// 36: the low byte of the mode.
[[nodiscard]] QByteArray encodeModeDev(int mode);
// 66: 1 = NFC power saving off, 0 = on.
[[nodiscard]] QByteArray encodeNFCPowerDown(std::uint8_t b);
// 67: the low byte of the log interval.
[[nodiscard]] QByteArray encodeSetLogTimeOut(int logTimeOut);

} // namespace zt::devinfo
