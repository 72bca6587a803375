#pragma once

// The sensor units byte (written by command 82, read inside the settings
// table) and the sensor status (command 68 request, command 69 answer).

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zt::units {

// Bits of the units byte; bits 5 to 7 are not ours and go back as read.
constexpr int kCOBit = 0;        // 0 ppm, 1 mg/m3
constexpr int kH2SBit = 1;       // 0 ppm, 1 mg/m3
constexpr int kCxHyBit = 2;      // 0 vol% ("VOL"), 1 %LEL ("LEL")
constexpr int kChemUnitBit = 3;  // unit of an E-Chem sensor in the O2 place
constexpr int kChemSensorBit = 4; // 1: the O2 place holds an E-Chem sensor
constexpr int kEditedDigits = 5;
constexpr int kByteDigits = 8;

// Item chosen in each display-unit box: 0 the first ("ppm", "VOL"), 1 the
// second ("mg/m3", "LEL").
struct UnitChoice {
    int o2 = 0;
    int co = 0;
    int h2s = 0;
    int cxhy = 0;
};

// The window's units text of a byte: binary digits, most significant first,
// at least five of them (3 gives "00011").
[[nodiscard]] QString unitsText(std::uint8_t byte);

// A unit put: the last five digits of `text` take the boxes (the text is
// first padded to five digits). With an E-Chem sensor bit 3 takes the O2 box
// and bit 4 is set; otherwise both are cleared.
[[nodiscard]] QString editUnitsText(const QString& text, bool eChem, const UnitChoice& choice);

// The byte a units text sends: padded to eight digits; a text holding any
// character other than 0 and 1 gives 0.
[[nodiscard]] std::uint8_t unitsByte(const QString& text);

[[nodiscard]] constexpr bool bit(std::uint8_t byte, int n) { return ((byte >> n) & 1) != 0; }

// Sensor status, the same four bytes in both directions.
enum StatusByte { StatusO2 = 0, StatusCO = 1, StatusH2S = 2, StatusCH4 = 3 };
constexpr int kStatusSize = 4;
// Values of the CO byte.
constexpr std::uint8_t kNoCO = 0;
constexpr std::uint8_t kCOH2S = 1; // combined CO-H2S sensor
constexpr std::uint8_t kCOOnly = 2;

using SensorStatus = std::array<std::uint8_t, kStatusSize>;

// The status reports the sensor (any value but 0); the user mode offers
// only the gases of reported sensors.
[[nodiscard]] constexpr bool reports(const SensorStatus& status, StatusByte sensor)
{
    return status[std::size_t(sensor)] != 0;
}

[[nodiscard]] QByteArray encodeStatus(const SensorStatus& status);
[[nodiscard]] std::optional<SensorStatus> decodeStatus(const QByteArray& payload);

// What the "Sensors Status" group sends: the radios count only with "CO"
// checked, and a CO-only sensor leaves no H2S sensor.
struct StatusGroupState {
    bool o2 = false;
    bool co = false;
    bool coOnlyRadio = false;  // the "CO" radio
    bool coH2SRadio = false;   // the "CО-H2S" radio
    bool h2s = false;
    bool ch4 = false;
};
[[nodiscard]] SensorStatus statusOf(const StatusGroupState& group);

} // namespace zt::units
