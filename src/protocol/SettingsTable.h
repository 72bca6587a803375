#pragma once

// The detector's settings table: energy use and signalling parameters, the
// ppm-to-mg/m3 and vol%-to-%LEL factors, the sensor units byte and the
// E-Chem flag. Command 85 writes it (57 bytes, end byte 0xDB at 56), the
// answer of command 102 carries it at the same offsets. Detectors up to
// firmware 26 use an older layout of 22 rows.

#include <QByteArray>

#include <cstdint>
#include <span>
#include <variant>

namespace zt::settings {

// The decoded table: one field per row of either layout, under the names the
// rows show, plus the reserved word of the current layout.
struct SettingsRecord {
    // Rows 1 to 11 of both layouts.
    std::uint16_t LED_Alarm_PWM = 0;
    std::uint16_t Vibro_PWM = 0;
    std::uint16_t Led_Alarm_Time = 0;
    std::uint16_t Led_AlarmSlow_Time = 0;
    std::uint16_t Alarm_BeepOff_TimeOut = 0;
    std::uint16_t Alarm_TimeOut = 0;
    std::uint16_t LedRedSCR_PWM = 0;
    std::uint16_t LedGreenSCR_PWM = 0;
    std::uint16_t LedSCR_Time = 0;
    std::uint16_t Vref_WarmUp_Time = 0;
    std::uint16_t LPS_WarmUP_Time = 0;
    // Current layout.
    std::uint16_t CoefH2SppmToMg = 0;
    std::uint16_t CoefCOppmToMg = 0;
    std::uint16_t CoefCHEMppmToMg = 0;
    std::uint8_t NFCTimeOutDetectSeconds = 0;
    std::uint8_t NFCTimeOutWaitMinutes = 0;
    // Legacy layout.
    std::uint16_t Flash_Write_Time = 0;
    std::uint16_t Task_Latency = 0;
    std::uint16_t StopTime = 0;
    // Both layouts.
    std::uint8_t BattLow = 0;
    std::uint8_t Log_State = 0;
    std::uint8_t Pressure_State = 0;
    std::uint8_t Life_Time_Week = 0;
    std::int32_t Life_Time_Prescaller = 0;
    std::uint16_t CoefVolToLEL = 0;
    std::uint8_t LogTimeOut = 0;
    std::uint8_t LogAlarmTimeOut = 0;
    // Current layout.
    std::uint8_t SensorsUnits = 0;
    std::uint16_t reserved = 0; // read and kept, never shown, written as 0
    std::uint8_t O2Chem = 0;    // 0: O2 sensor; otherwise an E-Chem sensor

    bool operator==(const SettingsRecord&) const = default;
};

enum class Layout { Current, Legacy };

// Detectors whose firmware number is 26 or lower keep the older layout.
[[nodiscard]] constexpr Layout layoutFor(int SWVer) { return SWVer <= 26 ? Layout::Legacy : Layout::Current; }

// One row of a layout: its name, where it lies and how wide it is.
struct Field {
    using Member = std::variant<std::uint8_t SettingsRecord::*, std::uint16_t SettingsRecord::*,
                                std::int32_t SettingsRecord::*>;
    const char* name;
    int offset;
    int bytes;
    Member member;
};

constexpr int kCurrentRows = 26;
constexpr int kLegacyRows = 22;
constexpr int kRequestSize = 57;
constexpr int kEndOffset = 56;
constexpr std::uint8_t kEndByte = 0xDB;
// The program reads offsets 0 to 45 of an answer (0 to 39 of a legacy one).
constexpr int kCurrentAnswerSize = 46;
constexpr int kLegacyAnswerSize = 40;
constexpr int kReservedOffset = 41;

// The rows of a layout in table order: element i is table row i + 1.
[[nodiscard]] std::span<const Field> fields(Layout layout);
[[nodiscard]] int rowCount(Layout layout);

// A row's value as the table shows it: unsigned, except the 32-bit row,
// which shows as a signed number.
[[nodiscard]] std::int64_t valueOf(const SettingsRecord& record, const Field& field);
// Keeps the low bits that fit the field.
void setValue(SettingsRecord& record, const Field& field, std::int64_t value);

// The 57-byte request of command 85 from one value per row (table order);
// only the low bits of each value that fit its field are sent. Rows beyond
// `values` count as 0. The reserved word goes out as 0.
[[nodiscard]] QByteArray encodeRequest(Layout layout, std::span<const std::int64_t> values);
// The same from a record (the reserved word still goes out as 0).
[[nodiscard]] QByteArray encodeRequest(Layout layout, const SettingsRecord& record);

// The fields of a 102 answer into `record` (the reserved word too, in the
// current layout); fields the layout does not carry keep their values.
// False, and nothing changed, when the payload is too short.
[[nodiscard]] bool decodeAnswer(Layout layout, const QByteArray& payload, SettingsRecord& record);
// A detector's answer: the fields at their offsets, the reserved word
// included, zeros up to offset 56 (the end byte is not part of an answer).
[[nodiscard]] QByteArray encodeAnswer(Layout layout, const SettingsRecord& record);

} // namespace zt::settings
