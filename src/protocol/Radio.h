#pragma once

// The radio settings (command 45 request, command 52 answer) and the two
// LoRaWAN session keys (command 71 request, command 72 answer).

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zt::radio {

constexpr int kSettingsSize = 24;

// Bandwidth byte: 0 = 125 kHz, 1 = 250 kHz, 2 = 500 kHz. Coding rate byte:
// 1 = 4/5 … 4 = 4/8.
struct RadioSettings {
    std::uint32_t freq1 = 0; // Hz; 0 = channel off
    std::uint8_t power1 = 0; // dBm
    std::uint8_t bandwidth = 0;
    std::uint8_t sf1 = 0;
    std::uint8_t codingRate = 0;
    std::uint32_t address = 0;
    std::uint16_t period = 0; // seconds; 0 = radio not used
    // Channels 2 and 3 share one byte for their spreading factors and one
    // for their powers: channel 2 in the high nibble, channel 3 in the low.
    std::uint8_t sf2 = 0;
    std::uint8_t sf3 = 0;
    std::uint8_t power2 = 0;
    std::uint8_t power3 = 0;
    std::uint32_t freq2 = 0;
    std::uint32_t freq3 = 0;

    bool operator==(const RadioSettings&) const = default;
};

// Nibble values above 15 keep only their low four bits.
[[nodiscard]] QByteArray encodeSettings(const RadioSettings& s);
// Null for a payload shorter than the 24 bytes; what follows is ignored.
[[nodiscard]] std::optional<RadioSettings> decodeSettings(const QByteArray& payload);

[[nodiscard]] constexpr std::uint8_t nibbles(std::uint8_t high, std::uint8_t low)
{
    return std::uint8_t(((high & 0x0F) << 4) | (low & 0x0F));
}

constexpr int kKeySize = 16;
constexpr int kKeysSize = 2 * kKeySize;
constexpr int kKeyTextLength = 2 * kKeySize;
using Key = std::array<std::uint8_t, kKeySize>;

struct SessionKeys {
    Key nwkSKey{}; // network session key, bytes 0 … 15
    Key appSKey{}; // application session key, bytes 16 … 31

    bool operator==(const SessionKeys&) const = default;
};

[[nodiscard]] QByteArray encodeKeys(const SessionKeys& k);
[[nodiscard]] std::optional<SessionKeys> decodeKeys(const QByteArray& payload);

// A key as shown: two uppercase hexadecimal digits per byte, byte 0 first.
[[nodiscard]] QString keyText(const Key& key);
// The inverse for a text of exactly 32 hexadecimal digits (either case);
// null for anything else.
[[nodiscard]] std::optional<Key> keyFromText(const QString& text);

} // namespace zt::radio
