// One mailbox exchange against a tag whose memory, after the detector has
// taken the request, holds arbitrary bytes, over a reader whose replies may
// be lost, late, repeated, cut short or failed. Whatever comes back, the
// exchange ends (completed or given up), the detector took exactly what was
// sent, and only an answer that echoes the request is handed on.

#include "FuzzInput.h"
#include "support/QuietExchangeHost.h"
#include "monitor/LiveData.h"
#include "nfc/MailboxExchange.h"
#include "platform/VirtualClock.h"
#include "protocol/Alarms.h"
#include "protocol/Coefficients.h"
#include "protocol/DeviceInfo.h"
#include "protocol/Ranges.h"
#include "protocol/RequestMessage.h"
#include "protocol/SensorUnits.h"
#include "protocol/SettingsTable.h"
#include "sim/SimController.h"
#include "sim/SimDetector.h"

#include <array>
#include <cstring>
#include <vector>

using namespace zt;

namespace {

constexpr int kFateBytes = 32;
constexpr std::int64_t kLimitMs = 10 * 60 * 1000;

// Takes the request, then leaves the fuzzer's bytes in tag memory.
class Detector final : public sim::SimDetector {
public:
    QByteArray image;
    QList<Request> taken;

    void blockWritten(sim::SimTag& tag, int block, const QByteArray& data) override
    {
        m_written = true;
        SimDetector::blockWritten(tag, block, data);
    }

protected:
    void execute(sim::SimTag& tag, const Request& req) override
    {
        // The image itself may read as a request: only what the exchange
        // wrote counts.
        if (!m_written)
            return;
        m_written = false;
        taken.append(req);
        tag.setBytes(0, image);
    }

private:
    bool m_written = false;
};

// Every decoder of an answer payload.
void decodeAll(const QByteArray& payload)
{
    (void)devinfo::decodeDeviceInfo(payload);
    (void)coef::decodeImage(payload);
    (void)alarms::decodeThresholds(payload);
    (void)alarms::decodeVibrationLevel(payload);
    (void)ranges::decodeGasRanges(payload);
    (void)ranges::decodeVoltRanges(payload);
    (void)units::decodeStatus(payload);
    settings::SettingsRecord record;
    (void)settings::decodeAnswer(settings::Layout::Current, payload, record);
    (void)live::decode(payload);
}

} // namespace

// A run is short, and much of its time went to bookkeeping around it: the
// allocation stack the address sanitizer records for every buffer of every
// frame, the fill of each new buffer, a quarantine that hands out fresh pages
// to every run, and the entropic schedule's feature frequencies, updated on
// each of the thousands of features the exchange's state machine reaches.
// None of them finds faults here (use-after-free still does, within 16 MB);
// they are off unless the environment or the command line asks for them.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=0:detect_leaks=0:max_malloc_fill_size=0:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-entropic=", 10) == 0)
            return 0;
    static std::vector<char*> args;
    static char entropicOff[] = "-entropic=0";
    args.assign(*argv, *argv + *argc);
    args.push_back(entropicOff);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 + kFateBytes)
        return 0;
    static const std::array<std::uint16_t, 8> commands{5, 6, 16, 20, 46, 55, 85, 102};
    const std::uint16_t command = commands[data[0] % commands.size()];
    const int groups = 1 + data[1] % 17;
    std::array<std::uint8_t, kFateBytes> fates{};
    for (int i = 0; i < kFateBytes; ++i)
        fates[std::size_t(i)] = data[2 + i];

    VirtualClock clock;
    sim::SimController hid(clock);
    sim::SimTag tag;
    Detector detector;
    detector.image = fuzz::bytes(data + 2 + kFateBytes, size - 2 - kFateBytes).left(sim::SimTag::kBlocks * 4);
    sim::SimReader& reader = hid.plugReader(false);
    reader.setTag(&tag, &detector);
    int frame = 0;
    reader.delivery = [&](const QByteArray&) {
        sim::SimReader::Delivery d;
        const std::uint8_t v = frame < kFateBytes ? fates[std::size_t(frame)] : 0;
        ++frame;
        if (v < 200)
            return d;
        if (v < 210)
            d.replyLost = true;
        else if (v < 215)
            d.frameLost = true;
        else if (v < 225) {
            // A repeated report comes right behind the first one, before the
            // next frame goes out: one that came later, with the next
            // frame's reply lost, would be that reply to any exchange.
            d.copies = 2;
            d.copyGapMs = 1 + (v - 215) * 4;
        } else if (v < 235)
            d.extraDelayMs = (v - 225) * 300;
        else if (v < 245)
            d.truncateTo = v - 235;
        else
            d.failWith = v % 2 ? 0x87 : 0x8E;
        return d;
    };
    hid.checkOut(reader.instanceId());
    QuietExchangeHost host;
    MailboxExchange exchange(clock, hid, host);
    exchange.setReader(reader.instanceId());
    exchange.CountBlockRead = groups;

    const QByteArray payload(command == 85 ? 57 : command == 6 ? 76 : 0, '\x5A');
    fuzz::require(exchange.CR95HF_MakeRequest(command, 1, payload, int(payload.size())), "request started");
    const bool ended = clock.runUntil([&] { return !exchange.isBusy(); }, kLimitMs);
    fuzz::require(ended, "the exchange ends");
    fuzz::require(host.completions + host.giveUps == 1, "one outcome");
    for (const auto& r : detector.taken) {
        fuzz::require(r.command == command && r.payload == payload, "the detector took what was sent");
    }
    if (host.completions == 1) {
        fuzz::require(std::uint8_t(exchange.NumberCommand1byte) == command, "the answer echoes the request");
        fuzz::require(exchange.NumberCommand2byte == 1, "the answer was ready");
        decodeAll(exchange.answerPayload());
    }
    clock.advance(MailboxExchange::kQuietAfterGiveUpMs + 5000);
    return 0;
}
