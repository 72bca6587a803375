#pragma once

#include "platform/DeviceAccess.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zt {

class FrameTrace;

// One HID device as the enumeration reports it. `instanceId` identifies the
// device for as long as it stays plugged in; the device list shows it.
struct HidDeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint32_t instanceId = 0;
};

using HidHandle = std::uint32_t; // the device's instanceId

// Why a device could not be taken for use.
using HidOpenError = DeviceOpenError;

struct HidOpenFailure {
    HidDeviceInfo device;
    HidOpenError error = HidOpenError::Other;
    int systemError = 0; // the system's error code of the failed open, 0 if unknown
};

// "0483:D0D0": vendor and product ID as lsusb shows them.
[[nodiscard]] QString vendorProductText(const HidDeviceInfo& device);
// "permission denied" / "нет доступа", ...; with the system's own text for
// an error of no known kind.
[[nodiscard]] QString openErrorText(const HidOpenFailure& failure, bool english);
using InputReportHandler = std::function<void(const QByteArray& data)>;

// The HID layer the rest of the program sees. Every call and every
// notification happens on the UI thread. Input reports reach the installed
// handler with the report ID stripped: data byte 0 is the reader's result code.
class HidController : public QObject {
    Q_OBJECT
public:
    explicit HidController(QObject* parent = nullptr);
    ~HidController() override;

    // Present devices, in enumeration order.
    [[nodiscard]] virtual QList<HidDeviceInfo> enumerate() = 0;
    // Take a device for exclusive use / give it back. A device that cannot be
    // opened emits deviceCreateError and checkOut returns false.
    virtual bool checkOut(HidHandle device) = 0;
    virtual void checkIn(HidHandle device) = 0;
    [[nodiscard]] virtual bool isCheckedOut(HidHandle device) const = 0;
    // Output report length from the device's capabilities, report ID included.
    [[nodiscard]] virtual int outputReportLength(HidHandle device) const = 0;

    // Writes one output report (byte 0 = report ID). A write to a device that
    // is gone fails silently.
    bool writeReport(HidHandle device, const QByteArray& report);

    // One handler per device; installing replaces the previous one. A handler
    // may install another handler or write while it runs.
    void setInputHandler(HidHandle device, InputReportHandler handler);
    void clearInputHandler(HidHandle device);
    [[nodiscard]] bool hasInputHandler(HidHandle device) const;

    // Frame trace of every report in both directions (not owned); null for none.
    void setTrace(FrameTrace* trace) { m_trace = trace; }

    // Emits deviceChange once the event loop runs (the start-up notification).
    virtual void start() = 0;

    // Why the last check-out of a device failed (deviceCreateError).
    [[nodiscard]] HidOpenFailure openFailure(HidHandle device) const;

signals:
    void deviceChange();
    void deviceRemoval(zt::HidHandle device);
    void deviceCreateError(zt::HidHandle device);
    void deviceDataError(zt::HidHandle device);

protected:
    virtual bool doWrite(HidHandle device, const QByteArray& report) = 0;
    // Backends call this on the UI thread for every input report (report ID stripped).
    void deliverInput(HidHandle device, const QByteArray& data);
    // A device that cannot be opened: remembered, traced, deviceCreateError.
    void reportOpenFailure(HidHandle device, const HidOpenFailure& failure);
    // A device that can no longer be read, already closed by the backend:
    // its handler goes, and the program hears of it as of a removal
    // (deviceDataError, deviceRemoval, deviceChange).
    void reportReadError(HidHandle device);

private:
    QHash<HidHandle, std::shared_ptr<InputReportHandler>> m_handlers;
    QHash<HidHandle, HidOpenFailure> m_openFailures;
    FrameTrace* m_trace = nullptr;
};

} // namespace zt
