#include "protocol/DeviceInfo.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zt::devinfo {
namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

const QByteArray kCpu = hex("1a2b3c4d5e6f708192a3b4c5");
const QByteArray kSerial1234 = hex("d2040000");
// sw 1.85, hw 1.02, dev_time 2026-01-15 10:00:00, beep off, vibration on,
// alarm off, one byte not read, last set 09:00:00, DST 0, log interval 15.
const QByteArray kFields = hex("55 01 02 01  a0ba6869  01 00 01 aa  90ac6869  00 0f");

// Answer payload of the current layout: marker at 16, four unread bytes, fields from 24.
QByteArray currentAnswer(const QByteArray& fields = kFields)
{
    return kCpu + kSerial1234 + hex("40e2 0100") + hex("ffffffff") + fields;
}

// Legacy answer: a signed battery value at 16, fields from 20.
QByteArray legacyAnswer(const QByteArray& battery, const QByteArray& fields = kFields)
{
    return kCpu + kSerial1234 + battery + fields;
}

TEST(DeviceInfoDecode, CurrentLayoutReadsFieldsFromTwentyFour)
{
    const auto a = decodeDeviceInfo(currentAnswer());
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(a->hasLayoutMarker);
    EXPECT_FALSE(batteryNeedsReplacing(*a));
    const TGetInfDeviceS_struct& r = a->info;
    EXPECT_EQ(r.cpu_id, "1A2B3C4D5E6F708192A3B4C5");
    EXPECT_EQ(r.sn, 1234U);
    EXPECT_TRUE(r.sens_b.isEmpty());
    EXPECT_EQ(r.sw_min, 85);
    EXPECT_EQ(r.sw_maj, 1);
    EXPECT_EQ(r.hw_min, 2);
    EXPECT_EQ(r.hw_maj, 1);
    EXPECT_EQ(r.dev_time, 1768471200U);
    EXPECT_EQ(r.InfBeep, 1);
    EXPECT_EQ(r.InfVibr, 0);
    EXPECT_EQ(r.InfAlarm, 1);
    EXPECT_EQ(r.LastSetTime, 1768471200U - 3600);
    EXPECT_EQ(r.DSTFlag, 0);
    EXPECT_EQ(r.LogTimeOut, 15);
}

TEST(DeviceInfoDecode, LegacyLayoutReadsTheSameFieldsFromTwenty)
{
    const auto legacy = decodeDeviceInfo(legacyAnswer(hex("0a000000")));
    const auto current = decodeDeviceInfo(currentAnswer());
    ASSERT_TRUE(legacy && current);
    EXPECT_FALSE(legacy->hasLayoutMarker);
    EXPECT_EQ(legacy->battery, 10);
    EXPECT_EQ(legacy->info, current->info);
}

TEST(DeviceInfoDecode, BatteryReplacedOnlyForALowLegacyValue)
{
    struct Case {
        const char* name;
        QByteArray bytes16to19;
        bool marker;
        std::int32_t battery;
        bool replace;
    } cases[] = {
        {"battery 0", hex("00000000"), false, 0, true},
        {"battery 3", hex("03000000"), false, 3, true},
        {"battery 4", hex("04000000"), false, 4, false},
        {"battery -1", hex("ffffffff"), false, -1, true},
        {"battery 256 (high bytes count)", hex("00010000"), false, 256, false},
        {"first marker byte alone", hex("40000000"), false, 64, false},
        {"second marker byte alone", hex("00e20000"), false, 0xE200, false},
        {"marker with zero after it", hex("40e20000"), true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = decodeDeviceInfo(legacyAnswer(c.bytes16to19) + hex("ffffffff"));
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->hasLayoutMarker, c.marker);
        if (!c.marker) {
            EXPECT_EQ(a->battery, c.battery);
        }
        EXPECT_EQ(batteryNeedsReplacing(*a), c.replace);
        // The base follows the marker: sw_min 85 only where the fields really start.
        EXPECT_EQ(a->info.sw_min, c.marker ? 0xA0 : 85);
    }
}

TEST(DeviceInfoDecode, TooShortForItsLayoutDecodesNothing)
{
    EXPECT_FALSE(decodeDeviceInfo(QByteArray()).has_value());
    EXPECT_FALSE(decodeDeviceInfo(kCpu + kSerial1234).has_value());
    const QByteArray current = currentAnswer();
    ASSERT_EQ(current.size(), answerLength(true));
    EXPECT_FALSE(decodeDeviceInfo(current.left(answerLength(true) - 1)).has_value());
    // A legacy answer is four bytes shorter.
    const QByteArray legacy = legacyAnswer(hex("05000000"));
    ASSERT_EQ(legacy.size(), answerLength(false));
    EXPECT_TRUE(decodeDeviceInfo(legacy).has_value());
    EXPECT_FALSE(decodeDeviceInfo(legacy.left(answerLength(false) - 1)).has_value());
    // The whole receive buffer of three groups (72 payload bytes) decodes the same.
    const auto padded = decodeDeviceInfo(current + QByteArray(72 - current.size(), '\x77'));
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->info, decodeDeviceInfo(current)->info);
}

TEST(DeviceVersionsTest, VersionTextsAndLegacyControl)
{
    struct Case {
        std::uint8_t maj, min;
        const char* text;
        const char* swDev;
        std::uint16_t SWVer;
        std::uint16_t VerControl;
        bool coefCH4;
    } cases[] = {
        {1, 7, "1.07", "1-07", 7, 1, false},
        {1, 0, "1.00", "1-00", 0, 1, false},
        {1, 9, "1.09", "1-09", 9, 1, false},
        {1, 10, "1.10", "1-10", 10, 1, false},
        {1, 26, "1.26", "1-26", 26, 1, false},
        {1, 27, "1.27", "1-27", 27, 0, false},
        {1, 69, "1.69", "1-69", 69, 0, false},
        {1, 70, "1.70", "1-70", 70, 0, true},
        {1, 85, "1.85", "1-85", 85, 0, true},
        {2, 5, "2.05", "2-05", 5, 1, false},
        // A two-digit major has no number in characters 3 and 4.
        {10, 30, "10.30", "10-30", 30, 0, false},
        // Characters 3 and 4 of "1.100" give 10: the minor version stands.
        {1, 100, "1.100", "1-100", 100, 0, true},
        {1, 255, "1.255", "1-255", 255, 0, true},
        {10, 5, "10.05", "10-05", 5, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TGetInfDeviceS_struct info;
        info.sw_maj = c.maj;
        info.sw_min = c.min;
        info.hw_maj = 1;
        info.hw_min = 2;
        const DeviceVersions v = deriveVersions(info);
        EXPECT_EQ(v.swText, QString::fromLatin1(c.text));
        EXPECT_EQ(v.SW_Dev, QString::fromLatin1(c.swDev));
        EXPECT_EQ(v.SWVer, c.SWVer);
        EXPECT_EQ(v.VerControl, c.VerControl);
        EXPECT_EQ(showsCoefCH4(v.SWVer), c.coefCH4);
        EXPECT_EQ(v.hw_ver, "1.02");
    }
    EXPECT_EQ(versionText(3, 15), "3.15");
    EXPECT_EQ(versionText(0, 0), "0.00");
}

TEST(DeviceVersionsTest, LogIntervalFromFive)
{
    EXPECT_FALSE(logIntervalSettable(0));
    EXPECT_FALSE(logIntervalSettable(4));
    EXPECT_TRUE(logIntervalSettable(5));
    EXPECT_TRUE(logIntervalSettable(255));
}

TEST(DetectorClock, SecondsOfTheLocalWallClockBothWays)
{
    struct Case {
        QDateTime t;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0)), 0U},
        {QDateTime(QDate(1970, 1, 2), QTime(0, 0, 1)), 86401U},
        {QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0)), 1768471200U},
        {QDateTime(QDate(2026, 7, 1), QTime(12, 30, 15)), 1782909015U},
        {QDateTime(QDate(2106, 2, 7), QTime(6, 28, 15)), 4294967295U},
        {QDateTime(QDate(2106, 2, 7), QTime(6, 28, 16)), std::nullopt},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59)), std::nullopt},
        {QDateTime(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(clockValue(c.t), c.value);
        if (c.value) {
            EXPECT_EQ(dateTimeOfClockValue(*c.value).date(), c.t.date());
            EXPECT_EQ(dateTimeOfClockValue(*c.value).time(), c.t.time());
        }
    }
    // Milliseconds are dropped, not rounded.
    EXPECT_EQ(clockValue(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 999))), 1768471200U);
}

TEST(DetectorClock, NoTimeZoneOrDaylightSavingShift)
{
    const QDate date(2026, 7, 1);
    const QTime time(12, 30, 15);
    const QDateTime utc(date, time, Qt::UTC);
    const QDateTime moscow(date, time, Qt::OffsetFromUTC, 3 * 3600);
    const QDateTime local(date, time);
    EXPECT_EQ(clockValue(utc), 1782909015U);
    EXPECT_EQ(clockValue(moscow), 1782909015U);
    EXPECT_EQ(clockValue(local), 1782909015U);
    const QDateTime back = dateTimeOfClockValue(1782909015U);
    EXPECT_EQ(back.date(), date);
    EXPECT_EQ(back.time(), time);
}

TEST(DetectorClock, ZoneFreeAcrossDaylightSavingChanges)
{
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct Case {
        QDate date;
        QTime time;
    } cases[] = {
        {QDate(2026, 3, 29), QTime(2, 30, 0)},  // skipped in spring
        {QDate(2026, 3, 29), QTime(2, 0, 0)},
        {QDate(2026, 10, 25), QTime(2, 30, 0)}, // twice in autumn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        const auto value = clockValue(c.date, c.time);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, std::uint32_t(QDate(1970, 1, 1).daysTo(c.date) * 86400 + c.time.msecsSinceStartOfDay() / 1000));
        const QDateTime back = dateTimeOfClockValue(*value);
        EXPECT_TRUE(back.isValid());
        EXPECT_EQ(back.date(), c.date);
        EXPECT_EQ(back.time(), c.time);
        EXPECT_EQ(clockValue(back), value);
    }
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(DetectorClock, DifferenceWarnsAboveTwoMinutes)
{
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 0, 0));
    const std::uint32_t nowValue = *clockValue(now);
    struct Case {
        std::int64_t detectorBehind; // seconds
        bool warn;
    } cases[] = {{0, false}, {120, false}, {121, true}, {-120, false}, {-121, true}, {86400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detectorBehind);
        const auto dev_time = std::uint32_t(std::int64_t(nowValue) - c.detectorBehind);
        const std::int64_t d = clockDifference(now, dev_time);
        EXPECT_EQ(d, c.detectorBehind);
        EXPECT_EQ(clockMismatch(d), c.warn);
    }
    // A detector clock near zero against a recent computer clock: no wrap.
    EXPECT_EQ(clockDifference(now, 0), std::int64_t(nowValue));
    EXPECT_EQ(clockDifference(now, 0xFFFFFFFFU), std::int64_t(nowValue) - 0xFFFFFFFFLL);
}

TEST(MainPagePayloads, ByteExact)
{
    struct Case {
        const char* name;
        QByteArray payload;
        QByteArray expected;
    } cases[] = {
        {"set time", encodeSetTime(1768471200U, 0), hex("a0ba686900")},
        {"set time with DST flag", encodeSetTime(0x01020304U, 1), hex("0403020101")},
        {"serial 1234", encodeSetSerialNumber(1234), hex("d2040000")},
        {"serial max", encodeSetSerialNumber(0xFFFFFFFFU), hex("ffffffff")},
        {"reboot guard", encodeRebootDev(), QByteArray(1, char(kRebootGuard & 0xFF)) + char(kRebootGuard >> 8)},
        {"mode 1", encodeModeDev(1), hex("01")},
        {"mode 2", encodeModeDev(2), hex("02")},
        {"mode low byte", encodeModeDev(258), hex("02")},
        {"NFC power save off", encodeNFCPowerDown(1), hex("01")},
        {"NFC power save on", encodeNFCPowerDown(0), hex("00")},
        {"log interval 15", encodeSetLogTimeOut(15), hex("0f")},
        {"log interval 255", encodeSetLogTimeOut(255), hex("ff")},
        {"log interval low byte", encodeSetLogTimeOut(261), hex("05")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.payload.toHex(' '), c.expected.toHex(' '));
    }
    EXPECT_EQ(encodeRebootDev().size(), 2);
    EXPECT_NE(kRebootGuard, 0);
}

} // namespace
} // namespace zt::devinfo
