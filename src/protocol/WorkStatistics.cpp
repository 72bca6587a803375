/*
 * Converts the sixteen work-statistics counters to and from their 64-byte little-endian wire form.
 */
#include "protocol/WorkStatistics.h"

#include "protocol/LittleEndian.h"

namespace zt::workstat {

QByteArray encodeCounters(const Counters& c)
{
    QByteArray out;
    for (auto v : c)
        le::append32(out, v);
    return out;
}

std::optional<Counters> decodeCounters(const QByteArray& p)
{
    // Bytes past the first 64 are ignored.
    if (p.size() < kAnswerSize)
        return std::nullopt;
    Counters c{};
    for (int i = 0; i < kCounterCount; ++i)
        c[std::size_t(i)] = le::u32(p, 4 * i);
    return c;
}

} // namespace zt::workstat
