#include "nfc/UdevMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

namespace zt {

UdevMonitor::UdevMonitor(const char* subsystem, QObject* parent) : QObject(parent)
{
    m_udev = udev_new();
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        return;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0)
        return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevMonitor::receive);
}

UdevMonitor::~UdevMonitor()
{
    // The notifier must stop watching the socket before it is closed.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void UdevMonitor::receive()
{
    // One event per activation: the notifier fires again while more wait,
    // and the UI thread never blocks on the socket.
    udev_device* dev = udev_monitor_receive_device(m_monitor);
    if (!dev)
        return;
    const char* action = udev_device_get_action(dev);
    QByteArray node;
    if (const char* devnode = udev_device_get_devnode(dev))
        node = devnode;
    else if (const char* sysname = udev_device_get_sysname(dev))
        node = QByteArray("/dev/") + sysname;
    udev_device_unref(dev);
    if (!action || node.isEmpty())
        return;
    if (std::strcmp(action, "add") == 0)
        emit added(node);
    else if (std::strcmp(action, "remove") == 0)
        emit removed(node);
}

} // namespace zt
