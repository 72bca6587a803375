#pragma once

#include "nfc/HidController.h"
#include "sim/SimReader.h"

#include <list>
#include <memory>
#include <vector>

namespace zt {
class Clock;
class Timer;
} // namespace zt

namespace zt::sim {

// The HID layer over simulated readers. Replies arrive on the Clock after
// each reader's latency, asynchronously like real ones.
class SimController final : public HidController {
    Q_OBJECT
public:
    explicit SimController(Clock& clock, QObject* parent = nullptr);
    ~SimController() override;

    // Plugs in a new reader (it joins the next enumeration) and notifies a
    // device change unless `notify` is false.
    SimReader& plugReader(bool notify = true);
    // Any other HID device, which the program must leave alone.
    void plugForeignDevice(std::uint16_t vendorId, std::uint16_t productId, bool notify = true);
    // Unplugs a device: removal, then device change.
    void unplug(HidHandle device);
    [[nodiscard]] SimReader* reader(HidHandle device) const;
    [[nodiscard]] std::vector<SimReader*> readers() const;
    // Devices whose check-out fails, and why (a reader without the udev
    // rule is refused with "permission denied").
    void setOpenFails(HidHandle device, bool fails, HidOpenError error = HidOpenError::PermissionDenied);
    // The next read of a checked-out device fails: the layer closes it and
    // reports it like a removal; it stays out of the enumeration until it is
    // plugged in again.
    void failRead(HidHandle device);

    QList<HidDeviceInfo> enumerate() override;
    bool checkOut(HidHandle device) override;
    void checkIn(HidHandle device) override;
    bool isCheckedOut(HidHandle device) const override;
    int outputReportLength(HidHandle device) const override;
    void start() override;

    // Every reader, plugged in now or later, records the reports it
    // receives (`SimReader::received`); off by default.
    void recordReceived(bool on);

    // Replies scheduled but not yet delivered.
    [[nodiscard]] int pendingReplies() const;

    // On the real clock a timer wakes up a fraction of a millisecond late,
    // and more so while the program is busy: replies would come later than
    // the reader's latency and a real-time run would time the simulator
    // instead of the program. With this on, a reply is aimed a millisecond
    // early and then handed over at its due time to within the event loop's
    // turn-around, at the cost of spinning that last millisecond. Leave it
    // off on the virtual clock, where every timer is exact anyway.
    void setExactLatency(bool on) { m_exactLatency = on; }

protected:
    bool doWrite(HidHandle device, const QByteArray& report) override;

private:
    struct Device {
        HidDeviceInfo info;
        std::unique_ptr<SimReader> reader; // null for a foreign device
        bool checkedOut = false;
        bool openFails = false;
        HidOpenError openError = HidOpenError::PermissionDenied;
        bool readFailed = false;
    };
    struct Pending {
        std::unique_ptr<Timer> timer;
        double dueMs = 0;
        bool done = false;
    };
    [[nodiscard]] bool isPlugged(HidHandle device) const;
    Device* find(HidHandle device);
    const Device* find(HidHandle device) const;
    void schedule(int ms, std::function<void()> fn);
    void sweep();

    Clock& m_clock;
    std::vector<Device> m_devices;
    std::list<Pending> m_pending;
    std::uint32_t m_nextInstance = 1;
    bool m_exactLatency = false;
    bool m_recordReceived = false;
};

} // namespace zt::sim
