#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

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

signals:
    void deviceChange();
    void deviceRemoval(zt::HidHandle device);
    void deviceCreateError(zt::HidHandle device);
    void deviceDataError(zt::HidHandle device);

protected:
    virtual bool doWrite(HidHandle device, const QByteArray& report) = 0;
    // Backends call this on the UI thread for every input report (report ID stripped).
    void deliverInput(HidHandle device, const QByteArray& data);

private:
    QHash<HidHandle, std::shared_ptr<InputReportHandler>> m_handlers;
    FrameTrace* m_trace = nullptr;
};

} // namespace zt
