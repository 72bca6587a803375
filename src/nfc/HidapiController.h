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

namespace platform {
class HidHotplug;
}

namespace hidraw {

// Input report data as the program sees it: hidapi puts the report ID first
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
    // Every HID interface; a device may be listed once per top-level usage,
    // so a path may appear more than once.
    [[nodiscard]] virtual QList<Entry> enumerate() = 0;
    // Null if the device cannot be opened; `systemError` then holds the
    // system's error code of the failure (0 if unknown).
    [[nodiscard]] virtual std::unique_ptr<Device> open(const QByteArray& path, int& systemError) = 0;
    // The device's HID report descriptor; empty if it cannot be read.
    [[nodiscard]] virtual QByteArray reportDescriptor(const QByteArray& path) = 0;

    [[nodiscard]] static std::unique_ptr<HidapiBackend> createHidapi();
};

// The HID layer over hidapi with the platform's hot-plug notifications.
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
    // For tests: another backend, and no hot-plug watch unless `watchHotplug`.
    HidapiController(std::unique_ptr<HidapiBackend> backend, bool watchHotplug, QObject* parent = nullptr);
    ~HidapiController() override;

    QList<HidDeviceInfo> enumerate() override;
    bool checkOut(HidHandle device) override;
    void checkIn(HidHandle device) override;
    bool isCheckedOut(HidHandle device) const override;
    int outputReportLength(HidHandle device) const override;
    void start() override;

    // Whether the platform reports arrivals and removals.
    [[nodiscard]] bool hasHotplug() const;

    // Hot-plug events by device path ("/dev/hidraw3" on Linux).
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
    std::unique_ptr<platform::HidHotplug> m_hotplug;
    QHash<HidHandle, Known> m_known;
    std::map<HidHandle, std::unique_ptr<OpenDevice>> m_open;
    // Devices that failed a read: left out of the enumeration until the
    // platform reports them removed (a replug), so a broken reader is not reopened
    // and failed again at every device change.
    QSet<HidHandle> m_readFailed;
    // Tells the reports of one check-out from those of an earlier one.
    std::uint64_t m_nextSession = 1;
};

} // namespace zt
