#include "platform/DeviceAccess.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace zt::platform {

QByteArray reportDescriptorPath(const QByteArray& node)
{
    const QByteArray name = node.mid(node.lastIndexOf('/') + 1);
    return QByteArray("/sys/class/hidraw/") + name + QByteArray("/device/report_descriptor");
}

// "/dev/hidrawN" gives N + 1. The kernel keeps a node's number while the
// device stays plugged in, and a removal event names only the node, so it
// maps to the same number without a lookup; + 1 keeps 0 for "not ours".
std::uint32_t deviceInstanceId(const QByteArray& path)
{
    static const QByteArray kPrefix("/dev/hidraw");
    if (!path.startsWith(kPrefix) || path.size() == kPrefix.size())
        return 0;
    const QByteArray digits = path.mid(kPrefix.size());
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    bool ok = false;
    const std::uint32_t n = digits.toUInt(&ok);
    // Leading zeros would give two names for one node; the kernel never
    // writes them.
    if (!ok || (digits.size() > 1 && digits.front() == '0') || n == UINT32_MAX)
        return 0;
    return n + 1;
}

QString deviceNodeName(std::uint32_t instanceId)
{
    return instanceId == 0 ? QString() : QStringLiteral("/dev/hidraw%1").arg(instanceId - 1);
}

int probeDeviceOpen(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

DeviceOpenError classifyOpenError(int systemError)
{
    switch (systemError) {
    case EACCES:
    case EPERM:
        return DeviceOpenError::PermissionDenied;
    case EBUSY:
        return DeviceOpenError::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return DeviceOpenError::Gone;
    default:
        return DeviceOpenError::Other;
    }
}

QString systemErrorText(int systemError) { return QString::fromLocal8Bit(std::strerror(systemError)); }

QString permissionAdvice(bool english)
{
    return english ? QStringLiteral("Install the udev rule; see the README.")
                   : QStringLiteral("Установите правило udev; см. README.");
}

QByteArray readReportDescriptor(const QByteArray& path)
{
    // sysfs lets anyone read it, even where the node itself is closed to us.
    QFile f(QString::fromLocal8Bit(reportDescriptorPath(path)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace zt::platform
