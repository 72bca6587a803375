#pragma once

#include "nfc/HidController.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <map>
#include <memory>

namespace zt {

class UdevMonitor;

namespace hidraw {

// The device-instance identifier of a hidraw node: "/dev/hidrawN" gives N + 1,
// any other path 0. The kernel keeps a node's number for as long as the device
// stays plugged in, so the identifier is stable for that time, and a removal
// event (which names only the node) maps to the same handle without a lookup.
// The + 1 keeps 0 free for "a device we never saw" (deviceRemoval(0)); the
// number may come back for the next device plugged in after a removal.
[[nodiscard]] std::uint32_t instanceIdFromPath(const QByteArray& path);
// The node an identifier stands for: N + 1 gives "/dev/hidrawN"; empty for 0.
[[nodiscard]] QString nodeOfInstance(std::uint32_t id);

// Input report data as the program sees it: hidraw puts the report ID first
// (every reader reply is input report 7), the handlers expect data byte 0 to
// be the reader's result code.
[[nodiscard]] QByteArray stripReportId(const QByteArray& report);

// Output report length, report ID included, from a HID report descriptor:
// the longest output report (a report ID byte always counts, as on the
// platform the reader was made for). 0 when the descriptor declares no
// output report or cannot be parsed.
[[nodiscard]] int outputReportLengthFromDescriptor(const QByteArray& descriptor);

// The length used when the device's descriptor cannot be read: the reader's
// (report ID + 63 bytes).
inline constexpr int kFallbackOutputReportLength = 64;

// Where sysfs keeps the report descriptor of a hidraw node.
[[nodiscard]] QByteArray reportDescriptorPath(const QByteArray& node);

} // namespace hidraw

// The hidapi calls the controller makes, behind an interface so that the
// threading can be tested without hardware. The default one is hidapi itself.
class HidapiBackend {
public:
    struct Entry {
        QByteArray path;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
    };

    // One open handle; destroying it closes it.
    class Device {
    public:
        virtual ~Device() = default;
        // Whole report, report ID first. Bytes written or -1.
        virtual int write(const QByteArray& report) = 0;
        // Waits up to `timeoutMs` for one input report. Bytes read, 0 on
        // time-out, -1 on error (the device is gone).
        virtual int read(unsigned char* buffer, int size, int timeoutMs) = 0;
    };

    virtual ~HidapiBackend() = default;
    // Every HID interface; hidraw lists one entry per top-level usage, so a
    // path may appear more than once.
    [[nodiscard]] virtual QList<Entry> enumerate() = 0;
    // Null if the device cannot be opened; `systemError` then holds the
    // errno of the failure (0 if unknown).
    [[nodiscard]] virtual std::unique_ptr<Device> open(const QByteArray& path, int& systemError) = 0;
    // The device's HID report descriptor; empty if it cannot be read.
    [[nodiscard]] virtual QByteArray reportDescriptor(const QByteArray& path) = 0;

    [[nodiscard]] static std::unique_ptr<HidapiBackend> createHidapi();
};

// The HID layer over hidapi (hidraw) with libudev hot-plug.
//
// Each checked-out device has a reader thread that waits for input reports
// and hands every one, deep-copied, to the UI thread through a queued call;
// writes are made on the UI thread. hidapi does not allow two calls on one
// handle at the same time (a read and a write both reset the handle's error
// text), so the reader thread waits in short slices under the device's lock
// and a writer takes the lock between two slices; the thread is stopped and
// joined before the handle is closed.
class HidapiController final : public HidController {
    Q_OBJECT
public:
    explicit HidapiController(QObject* parent = nullptr);
    // For tests: another backend, and no udev monitor unless `watchHotplug`.
    HidapiController(std::unique_ptr<HidapiBackend> backend, bool watchHotplug, QObject* parent = nullptr);
    ~HidapiController() override;

    QList<HidDeviceInfo> enumerate() override;
    bool checkOut(HidHandle device) override;
    void checkIn(HidHandle device) override;
    bool isCheckedOut(HidHandle device) const override;
    int outputReportLength(HidHandle device) const override;
    void start() override;

    // Whether a udev monitor reports arrivals and removals.
    [[nodiscard]] bool hasHotplug() const;

    // Hot-plug events by device node ("/dev/hidraw3"), from the udev monitor.
    void nodeAdded(const QByteArray& node);
    void nodeRemoved(const QByteArray& node);

    // The reader threads wait for input in slices of this length; a write
    // waits for at most one slice.
    static constexpr int kReadSliceMs = 2;

protected:
    bool doWrite(HidHandle device, const QByteArray& report) override;

private:
    struct Known {
        QByteArray path;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        int outputLength = 0; // read when the device is checked out
    };
    class OpenDevice;

    void onReport(HidHandle device, std::uint64_t session, const QByteArray& data);
    void onReadError(HidHandle device, std::uint64_t session);
    void close(HidHandle device);

    std::unique_ptr<HidapiBackend> m_backend;
    UdevMonitor* m_monitor = nullptr;
    QHash<HidHandle, Known> m_known;
    std::map<HidHandle, std::unique_ptr<OpenDevice>> m_open;
    // Devices that failed a read: left out of the enumeration until udev
    // reports them removed (a replug), so a broken reader is not reopened
    // and failed again at every device change.
    QSet<HidHandle> m_readFailed;
    // Tells the reports of one check-out from those of an earlier one.
    std::uint64_t m_nextSession = 1;
};

} // namespace zt
