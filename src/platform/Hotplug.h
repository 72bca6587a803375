#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

namespace zt::platform {

// Arrivals and removals of HID devices, by the path hidapi names them by,
// reported on the UI thread: libudev on Linux, the system's device-change
// broadcast on Windows.
class HidHotplug : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the system gives no notifications: nothing is reported.
    [[nodiscard]] virtual bool isActive() const = 0;

signals:
    void added(const QByteArray& path);
    void removed(const QByteArray& path);
};

[[nodiscard]] std::unique_ptr<HidHotplug> createHidHotplug();

} // namespace zt::platform
