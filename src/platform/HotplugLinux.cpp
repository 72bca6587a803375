#include "platform/Hotplug.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

namespace zt::platform {
namespace {

// The hidraw devices of the udev daemon (after its rules have run, so a new
// node already has its access rights), watched through a socket notifier.
class UdevHotplug final : public HidHotplug {
public:
    UdevHotplug()
    {
        m_udev = udev_new();
        if (!m_udev)
            return;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(m_monitor) < 0) {
            return;
        }
        const int fd = udev_monitor_get_fd(m_monitor);
        if (fd < 0)
            return;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { receive(); });
    }

    ~UdevHotplug() override
    {
        // The notifier must stop watching the socket before it is closed.
        delete m_notifier;
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }
    UdevHotplug(const UdevHotplug&) = delete;
    UdevHotplug& operator=(const UdevHotplug&) = delete;

    bool isActive() const override { return m_notifier != nullptr; }

private:
    void receive()
    {
        // One event per activation: the notifier fires again while more
        // wait, and the UI thread never blocks on the socket.
        udev_device* dev = udev_monitor_receive_device(m_monitor);
        if (!dev)
            return;
        const char* action = udev_device_get_action(dev);
        QByteArray node;
        if (const char* devnode = udev_device_get_devnode(dev))
            node = devnode;
        else if (const char* sysname = udev_device_get_sysname(dev))
            node = QByteArray("/dev/") + sysname;
        const bool add = action && std::strcmp(action, "add") == 0;
        const bool remove = action && std::strcmp(action, "remove") == 0;
        udev_device_unref(dev);
        if (node.isEmpty())
            return;
        if (add)
            emit added(node);
        else if (remove)
            emit removed(node);
    }

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace

std::unique_ptr<HidHotplug> createHidHotplug() { return std::make_unique<UdevHotplug>(); }

} // namespace zt::platform
