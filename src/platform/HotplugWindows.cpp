#include "platform/Hotplug.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSet>

#include <hidapi/hidapi.h>

#include <windows.h>
#include <dbt.h>

namespace zt::platform {
namespace {

// Windows broadcasts WM_DEVICECHANGE (DBT_DEVNODES_CHANGED) to every top-level
// window when a device comes or goes, without saying which: the present HID
// paths are listed again and compared with the last list.
class BroadcastHotplug final : public HidHotplug, public QAbstractNativeEventFilter {
public:
    BroadcastHotplug()
    {
        m_paths = presentPaths();
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_active = true;
        }
    }
    ~BroadcastHotplug() override
    {
        if (m_active && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    BroadcastHotplug(const BroadcastHotplug&) = delete;
    BroadcastHotplug& operator=(const BroadcastHotplug&) = delete;

    bool isActive() const override { return m_active; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_DEVICECHANGE &&
            (msg->wParam == DBT_DEVNODES_CHANGED || msg->wParam == DBT_DEVICEARRIVAL ||
             msg->wParam == DBT_DEVICEREMOVECOMPLETE)) {
            compare();
        }
        return false; // others may want it too
    }

private:
    static QSet<QByteArray> presentPaths()
    {
        QSet<QByteArray> out;
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d; d = d->next) {
            if (d->path)
                out.insert(QByteArray(d->path));
        }
        hid_free_enumeration(list);
        return out;
    }

    void compare()
    {
        const QSet<QByteArray> now = presentPaths();
        const QSet<QByteArray> before = m_paths;
        m_paths = now;
        for (const QByteArray& p : before)
            if (!now.contains(p))
                emit removed(p);
        for (const QByteArray& p : now)
            if (!before.contains(p))
                emit added(p);
    }

    QSet<QByteArray> m_paths;
    bool m_active = false;
};

} // namespace

std::unique_ptr<HidHotplug> createHidHotplug() { return std::make_unique<BroadcastHotplug>(); }

} // namespace zt::platform
