#pragma once

#include "logs/LogChart.h"
#include "logs/LogDecoder.h"
#include "logs/LogPage.h"
#include "logs/LogRetrieval.h"
#include "logs/LogTableModel.h"
#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"
#include "support/DeviceBench.h"

#include <QList>
#include <QPushButton>
#include <QRadioButton>

namespace zt::test {

// A device window on a simulated detector whose data-log ring is full and
// written up to `writeAddress` (0: the simulator's own choice).
struct LogBench : DeviceBench {
    struct Setup {
        DeviceBench::Options window{};
        int swMin = 85;
        std::uint32_t writeAddress = 0;
    };

    LogBench() : LogBench(Setup{}) {}
    explicit LogBench(Setup s) : DeviceBench(withoutOpen(s.window))
    {
        detector.state.sw_min = std::uint8_t(s.swMin);
        if (s.writeAddress != 0)
            detector.dataLog().setWriteAddress(s.writeAddress);
        if (s.window.open)
            open();
    }

    [[nodiscard]] LogPage& page() const { return *static_cast<LogPage*>(window->page(TMDIChild::PageLog)); }
    [[nodiscard]] LogRetrieval& retrieval() const { return page().retrieval(); }

    // Presses "Receive Log From Device" with the given direction.
    void receive(bool pastToNow = true)
    {
        (pastToNow ? page().pastToNowButton : page().nowToPastButton)->setChecked(true);
        page().Button50->click();
    }
    // Runs until the read is no longer running (or `limitMs` passed).
    bool runRead(std::int64_t limitMs = 1200000)
    {
        const std::int64_t until = t.clock.nowMs() + limitMs;
        while (t.clock.nowMs() < until) {
            t.clock.advance(5);
            if (!retrieval().running() && !window->busy() && t.hid.pendingReplies() == 0)
                return true;
        }
        return false;
    }
    // Runs the clock until `done` holds (or `limitMs` passed).
    bool runUntil(const std::function<bool()>& done, std::int64_t limitMs = 600000)
    {
        const std::int64_t until = t.clock.nowMs() + limitMs;
        while (t.clock.nowMs() < until) {
            t.clock.advance(1);
            if (done())
                return true;
        }
        return false;
    }
    // Ring blocks of the memory reads the bootloader received.
    [[nodiscard]] QList<int> blocksRequested() const
    {
        QList<int> out;
        for (std::uint32_t a : const_cast<LogBench*>(this)->detector.bootloader().memoryReads())
            out << int((a - logblk::kBlockAddressOffset) / logblk::PageLog);
        return out;
    }

private:
    static DeviceBench::Options withoutOpen(DeviceBench::Options o)
    {
        o.open = false;
        return o;
    }
};

// first … last, stepping by ±1.
inline QList<int> range(int first, int last)
{
    QList<int> out;
    const int step = first <= last ? 1 : -1;
    for (int b = first;; b += step) {
        out << b;
        if (b == last)
            break;
    }
    return out;
}

} // namespace zt::test
