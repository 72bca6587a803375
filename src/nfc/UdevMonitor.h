#pragma once

#include <QByteArray>
#include <QObject>

struct udev;
struct udev_monitor;

class QSocketNotifier;

namespace zt {

// Arrivals and removals of the devices of one kernel subsystem, from the udev
// daemon (after its rules have run, so a new node already has its access
// rights). Watched on the UI thread through a socket notifier.
class UdevMonitor final : public QObject {
    Q_OBJECT
public:
    explicit UdevMonitor(const char* subsystem, QObject* parent = nullptr);
    ~UdevMonitor() override;

    // False when no monitor could be set up (no udev): nothing is reported.
    [[nodiscard]] bool isActive() const { return m_notifier != nullptr; }

signals:
    // The device node, e.g. "/dev/hidraw3".
    void added(const QByteArray& node);
    void removed(const QByteArray& node);

private:
    void receive();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace zt
