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

} // namespace zt
