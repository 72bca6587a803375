#include "protocol/Radio.h"

#include "protocol/LittleEndian.h"

namespace zt::radio {

QByteArray encodeSettings(const RadioSettings& s)
{
    QByteArray out;
    le::append32(out, s.freq1);
    le::append8(out, s.power1);
    le::append8(out, s.bandwidth);
    le::append8(out, s.sf1);
    le::append8(out, s.codingRate);
    le::append32(out, s.address);
    le::append16(out, s.period);
    le::append8(out, nibbles(s.sf2, s.sf3));
    le::append8(out, nibbles(s.power2, s.power3));
    le::append32(out, s.freq2);
    le::append32(out, s.freq3);
    return out;
}

std::optional<RadioSettings> decodeSettings(const QByteArray& p)
{
    if (p.size() < kSettingsSize)
        return std::nullopt;
    RadioSettings s;
    s.freq1 = le::u32(p, 0);
    s.power1 = le::u8(p, 4);
    s.bandwidth = le::u8(p, 5);
    s.sf1 = le::u8(p, 6);
    s.codingRate = le::u8(p, 7);
    s.address = le::u32(p, 8);
    s.period = le::u16(p, 12);
    s.sf2 = le::u8(p, 14) >> 4;
    s.sf3 = le::u8(p, 14) & 0x0F;
    s.power2 = le::u8(p, 15) >> 4;
    s.power3 = le::u8(p, 15) & 0x0F;
    s.freq2 = le::u32(p, 16);
    s.freq3 = le::u32(p, 20);
    return s;
}

QByteArray encodeKeys(const SessionKeys& k)
{
    QByteArray out;
    for (auto b : k.nwkSKey)
        le::append8(out, b);
    for (auto b : k.appSKey)
        le::append8(out, b);
    return out;
}

std::optional<SessionKeys> decodeKeys(const QByteArray& p)
{
    if (p.size() < kKeysSize)
        return std::nullopt;
    SessionKeys k;
    for (int i = 0; i < kKeySize; ++i) {
        k.nwkSKey[std::size_t(i)] = le::u8(p, i);
        k.appSKey[std::size_t(i)] = le::u8(p, kKeySize + i);
    }
    return k;
}

QString keyText(const Key& key)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key.data()), kKeySize).toHex().toUpper());
}

std::optional<Key> keyFromText(const QString& text)
{
    if (text.size() != kKeyTextLength)
        return std::nullopt;
    Key key{};
    for (int i = 0; i < kKeySize; ++i) {
        int byte = 0;
        for (int j = 0; j < 2; ++j) {
            const QChar c = text[2 * i + j];
            int v = -1;
            if (c >= u'0' && c <= u'9')
                v = c.unicode() - u'0';
            else if (c >= u'A' && c <= u'F')
                v = c.unicode() - u'A' + 10;
            else if (c >= u'a' && c <= u'f')
                v = c.unicode() - u'a' + 10;
            if (v < 0)
                return std::nullopt;
            byte = byte * 16 + v;
        }
        key[std::size_t(i)] = std::uint8_t(byte);
    }
    return key;
}

} // namespace zt::radio
