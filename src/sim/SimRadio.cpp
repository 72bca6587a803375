#include "sim/SimRadio.h"

#include "nfc/CommandNumbers.h"
#include "sim/SimDetector.h"

#include <algorithm>

namespace zt::sim {
namespace {

// Counters a running detector on a desk moves: work, run and the
// 20 … 30 °C band.
constexpr bool kRunning[workstat::kCounterCount] = {false, false, true,  false, false, true,  false, false,
                                                    false, false, false, false, true,  false, false, false};

} // namespace

radio::RadioSettings SimRadioState::factoryRadioSettings()
{
    radio::RadioSettings s;
    s.freq1 = 867700000;
    s.power1 = 6;
    s.bandwidth = 0;
    s.sf1 = 9;
    s.codingRate = 1;
    s.address = 0x26011BDA;
    s.period = 60;
    s.sf2 = 11;
    s.sf3 = 11;
    s.power2 = 4;
    s.power3 = 2;
    s.freq2 = 868500000;
    s.freq3 = 868300000;
    return s;
}

radio::SessionKeys SimRadioState::factorySessionKeys()
{
    radio::SessionKeys k;
    for (int i = 0; i < radio::kKeySize; ++i) {
        k.nwkSKey[std::size_t(i)] = std::uint8_t(0xA0 + i);
        k.appSKey[std::size_t(i)] = std::uint8_t(0x50 + i);
    }
    return k;
}

workstat::Counters SimWorkStatistics::at(double elapsedMs) const
{
    workstat::Counters out = base;
    if (!moves)
        return out;
    const auto seconds = static_cast<std::uint32_t>(std::max(0.0, elapsedMs - resetAtMs) / 1000.0);
    for (int i = 0; i < workstat::kCounterCount; ++i)
        if (kRunning[i])
            out[std::size_t(i)] += seconds;
    return out;
}

void SimWorkStatistics::reset(double elapsedMs)
{
    base.fill(0);
    resetAtMs = elapsedMs;
}

void installRadioHandlers(SimDetector& detector, SimRadioState& radio, std::function<void()> malformed)
{
    detector.setHandler(cmd::kGetLora, [&radio](const QByteArray&) { return radio::encodeSettings(radio.settings); });
    detector.setHandler(cmd::kSendLora, [&radio, malformed](const QByteArray& p) {
        if (const auto s = radio::decodeSettings(p))
            radio.settings = *s;
        else
            malformed();
        return QByteArray();
    });
    detector.setHandler(cmd::kGetLoraKey, [&radio](const QByteArray&) { return radio::encodeKeys(radio.keys); });
    detector.setHandler(cmd::kSendLoraKey, [&radio, malformed](const QByteArray& p) {
        if (const auto k = radio::decodeKeys(p))
            radio.keys = *k;
        else
            malformed();
        return QByteArray();
    });
}

void installStatisticsHandlers(SimDetector& detector, SimWorkStatistics& statistics,
                               std::function<double()> elapsedMs)
{
    detector.setHandler(cmd::kGetWorkStat, [&statistics, elapsedMs](const QByteArray&) {
        return workstat::encodeCounters(statistics.at(elapsedMs()));
    });
    detector.setHandler(cmd::kSendNullStat, [&statistics, elapsedMs](const QByteArray&) {
        statistics.reset(elapsedMs());
        return QByteArray();
    });
}

} // namespace zt::sim
