#include "protocol/SettingsTable.h"

#include "protocol/LittleEndian.h"

#include <array>
#include <type_traits>

namespace zt::settings {
namespace {

using R = SettingsRecord;

constexpr Field f(const char* name, int offset, std::uint8_t R::*m) { return {name, offset, 1, m}; }
constexpr Field f(const char* name, int offset, std::uint16_t R::*m) { return {name, offset, 2, m}; }
constexpr Field f(const char* name, int offset, std::int32_t R::*m) { return {name, offset, 4, m}; }

// Row 14 lies at offset 44, after the units byte and the E-Chem flag: it
// came later than its neighbours in the table.
const std::array<Field, kCurrentRows> kCurrent{
    f("LED_Alarm_PWM", 0, &R::LED_Alarm_PWM),
    f("Vibro_PWM", 2, &R::Vibro_PWM),
    f("Led_Alarm_Time", 4, &R::Led_Alarm_Time),
    f("Led_AlarmSlow_Time", 6, &R::Led_AlarmSlow_Time),
    f("Alarm_BeepOff_TimeOut", 8, &R::Alarm_BeepOff_TimeOut),
    f("Alarm_TimeOut", 10, &R::Alarm_TimeOut),
    f("LedRedSCR_PWM", 12, &R::LedRedSCR_PWM),
    f("LedGreenSCR_PWM", 14, &R::LedGreenSCR_PWM),
    f("LedSCR_Time", 16, &R::LedSCR_Time),
    f("Vref_WarmUp_Time", 18, &R::Vref_WarmUp_Time),
    f("LPS_WarmUP_Time", 20, &R::LPS_WarmUP_Time),
    f("CoefH2SppmToMg", 22, &R::CoefH2SppmToMg),
    f("CoefCOppmToMg", 24, &R::CoefCOppmToMg),
    f("CoefCHEMppmToMg", 44, &R::CoefCHEMppmToMg),
    f("NFCTimeOutDetectSeconds", 26, &R::NFCTimeOutDetectSeconds),
    f("NFCTimeOutWaitMinutes", 27, &R::NFCTimeOutWaitMinutes),
    f("BattLow", 28, &R::BattLow),
    f("Log_State", 29, &R::Log_State),
    f("Pressure_State", 30, &R::Pressure_State),
    f("Life_Time_Week", 31, &R::Life_Time_Week),
    f("Life_Time_Prescaller", 32, &R::Life_Time_Prescaller),
    f("CoefVolToLEL", 36, &R::CoefVolToLEL),
    f("LogTimeOut", 38, &R::LogTimeOut),
    f("LogAlarmTimeOut", 39, &R::LogAlarmTimeOut),
    f("SensorsUnits", 40, &R::SensorsUnits),
    f("O2Chem", 43, &R::O2Chem),
};

const std::array<Field, kLegacyRows> kLegacy{
    f("LED_Alarm_PWM", 0, &R::LED_Alarm_PWM),
    f("Vibro_PWM", 2, &R::Vibro_PWM),
    f("Led_Alarm_Time", 4, &R::Led_Alarm_Time),
    f("Led_AlarmSlow_Time", 6, &R::Led_AlarmSlow_Time),
    f("Alarm_BeepOff_TimeOut", 8, &R::Alarm_BeepOff_TimeOut),
    f("Alarm_TimeOut", 10, &R::Alarm_TimeOut),
    f("LedRedSCR_PWM", 12, &R::LedRedSCR_PWM),
    f("LedGreenSCR_PWM", 14, &R::LedGreenSCR_PWM),
    f("LedSCR_Time", 16, &R::LedSCR_Time),
    f("Vref_WarmUp_Time", 18, &R::Vref_WarmUp_Time),
    f("LPS_WarmUP_Time", 20, &R::LPS_WarmUP_Time),
    f("Flash_Write_Time", 22, &R::Flash_Write_Time),
    f("Task_Latency", 24, &R::Task_Latency),
    f("StopTime", 26, &R::StopTime),
    f("BattLow", 28, &R::BattLow),
    f("Log_State", 29, &R::Log_State),
    f("Pressure_State", 30, &R::Pressure_State),
    f("Life_Time_Week", 31, &R::Life_Time_Week),
    f("Life_Time_Prescaller", 32, &R::Life_Time_Prescaller),
    f("CoefVolToLEL", 36, &R::CoefVolToLEL),
    f("LogTimeOut", 38, &R::LogTimeOut),
    f("LogAlarmTimeOut", 39, &R::LogAlarmTimeOut),
};

} // namespace

std::span<const Field> fields(Layout layout)
{
    if (layout == Layout::Legacy)
        return kLegacy;
    return kCurrent;
}

int rowCount(Layout layout) { return int(fields(layout).size()); }

std::int64_t valueOf(const SettingsRecord& record, const Field& field)
{
    return std::visit([&record](auto member) { return std::int64_t(record.*member); }, field.member);
}

void setValue(SettingsRecord& record, const Field& field, std::int64_t value)
{
    std::visit(
        [&record, value](auto member) {
            using T = std::remove_reference_t<decltype(record.*member)>;
            // Two's complement low bits: 300 in a byte is 0x2C.
            using U = std::make_unsigned_t<T>;
            record.*member = static_cast<T>(static_cast<U>(static_cast<std::uint64_t>(value)));
        },
        field.member);
}

QByteArray encodeRequest(Layout layout, std::span<const std::int64_t> values)
{
    QByteArray out(kRequestSize, '\0');
    const auto rows = fields(layout);
    for (std::size_t i = 0; i < rows.size() && i < values.size(); ++i)
        le::put(out, rows[i].offset, rows[i].bytes, static_cast<std::uint32_t>(values[i]));
    out[kEndOffset] = static_cast<char>(kEndByte);
    return out;
}

QByteArray encodeRequest(Layout layout, const SettingsRecord& record)
{
    std::array<std::int64_t, kCurrentRows> values{};
    const auto rows = fields(layout);
    for (std::size_t i = 0; i < rows.size(); ++i)
        values[i] = valueOf(record, rows[i]);
    return encodeRequest(layout, std::span<const std::int64_t>(values.data(), rows.size()));
}

bool decodeAnswer(Layout layout, const QByteArray& payload, SettingsRecord& record)
{
    const int needed = layout == Layout::Legacy ? kLegacyAnswerSize : kCurrentAnswerSize;
    if (payload.size() < needed)
        return false;
    for (const Field& field : fields(layout))
        setValue(record, field, le::get(payload, field.offset, field.bytes));
    if (layout == Layout::Current)
        record.reserved = std::uint16_t(le::get(payload, kReservedOffset, 2));
    return true;
}

QByteArray encodeAnswer(Layout layout, const SettingsRecord& record)
{
    QByteArray out(kEndOffset, '\0');
    for (const Field& field : fields(layout))
        le::put(out, field.offset, field.bytes, static_cast<std::uint32_t>(valueOf(record, field)));
    if (layout == Layout::Current)
        le::put(out, kReservedOffset, 2, record.reserved);
    return out;
}

} // namespace zt::settings
