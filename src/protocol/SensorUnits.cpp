#include "protocol/SensorUnits.h"

namespace zt::units {

QString unitsText(std::uint8_t byte)
{
    return QString::number(byte, 2).rightJustified(kEditedDigits, u'0');
}

QString editUnitsText(const QString& text, bool eChem, const UnitChoice& choice)
{
    QString out = text.rightJustified(kEditedDigits, u'0');
    // Digit of bit n, counted from the end.
    auto setBit = [&out](int n, bool on) { out[out.size() - 1 - n] = on ? u'1' : u'0'; };
    setBit(kChemSensorBit, eChem);
    setBit(kChemUnitBit, eChem && choice.o2 == 1);
    setBit(kCxHyBit, choice.cxhy == 1);
    setBit(kH2SBit, choice.h2s == 1);
    setBit(kCOBit, choice.co == 1);
    return out;
}

std::uint8_t unitsByte(const QString& text)
{
    const QString digits = text.rightJustified(kByteDigits, u'0');
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        if (c != u'0' && c != u'1')
            return 0;
        value = (value << 1) | (c == u'1' ? 1u : 0u);
    }
    return static_cast<std::uint8_t>(value & 0xFF);
}

QByteArray encodeStatus(const SensorStatus& status)
{
    return QByteArray(reinterpret_cast<const char*>(status.data()), kStatusSize);
}

std::optional<SensorStatus> decodeStatus(const QByteArray& payload)
{
    if (payload.size() < kStatusSize)
        return std::nullopt;
    SensorStatus s{};
    for (int i = 0; i < kStatusSize; ++i)
        s[std::size_t(i)] = static_cast<std::uint8_t>(payload[i]);
    return s;
}

SensorStatus statusOf(const StatusGroupState& g)
{
    SensorStatus s{};
    s[StatusO2] = g.o2 ? 1 : 0;
    if (g.co)
        s[StatusCO] = g.coOnlyRadio ? kCOOnly : g.coH2SRadio ? kCOH2S : kNoCO;
    s[StatusH2S] = g.h2s && !g.coOnlyRadio ? 1 : 0;
    s[StatusCH4] = g.ch4 ? 1 : 0;
    return s;
}

} // namespace zt::units
