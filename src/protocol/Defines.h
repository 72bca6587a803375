#pragma once

// Records shared by several pages of the device window.

#include <QString>

#include <cstdint>

namespace zt {

// Device information (command 46): who the detector is, its versions, its
// clock, its signalling locks and its data-log interval.
struct TGetInfDeviceS_struct {
    QString cpu_id;               // 24 uppercase hexadecimal digits
    std::uint32_t sn = 0;         // serial number
    QString sens_b;               // tag UID text of the reader's last tag
    std::uint8_t sw_min = 0;
    std::uint8_t sw_maj = 0;
    std::uint8_t hw_min = 0;
    std::uint8_t hw_maj = 0;
    std::uint32_t dev_time = 0;   // clock value (seconds since 1970, local wall clock)
    std::uint8_t InfBeep = 0;     // 1 = beep switched off in the detector
    std::uint8_t InfVibr = 0;     // 1 = vibration switched off
    std::uint8_t InfAlarm = 0;    // 1 = alarm signalling switched off
    std::uint32_t LastSetTime = 0; // clock value of the last clock setting
    std::uint8_t DSTFlag = 0;
    std::uint8_t LogTimeOut = 0;  // data-log interval

    bool operator==(const TGetInfDeviceS_struct&) const = default;
};

// The live-data record: the last decoded answer to command 20.
struct TGetDataSensorsS_struct {
    std::uint16_t O2 = 0;      // O2 vol% (or the E-Chem gas in ppm), tenths
    std::uint16_t CO = 0;      // tenths of the display unit
    std::uint16_t H2S = 0;     // tenths of the display unit
    std::uint16_t CH4VOL = 0;  // vol%, hundredths
    std::uint32_t CH4LEL = 0;  // %LEL, hundredths
    std::uint32_t Press = 0;   // Pa
    std::uint16_t O2Volt = 0;  // ADC codes (12 bits, 2.5 V reference)
    std::uint16_t COVolt = 0;
    std::uint16_t H2SVolt = 0;
    std::uint16_t TempVolt = 0;
    std::uint16_t Batt = 0;    // battery word; 0 = no reading
    std::int16_t SensorTemp = 0; // hundredths of a degree Celsius
    std::int16_t PressTemp = 0;  // raw ("SNS_REF")
    std::int16_t CPUTemp = 0;    // raw
    QString RawString;           // hex dump of the received message; diagnostic only

    bool operator==(const TGetDataSensorsS_struct&) const = default;
};

} // namespace zt
