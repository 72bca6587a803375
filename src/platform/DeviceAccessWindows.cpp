#include "platform/DeviceAccess.h"

#include <QHash>

#include <hidapi/hidapi.h>

#include <windows.h>

namespace zt::platform {

// Windows names a HID interface by a long path that holds no number, so
// each path gets the next number the first time it is seen and keeps it for
// the run. Called on the UI thread only (enumeration and removal).
std::uint32_t deviceInstanceId(const QByteArray& path)
{
    static QHash<QByteArray, std::uint32_t> ids;
    if (path.isEmpty())
        return 0;
    // Paths differ in letter case between calls of the same system.
    const QByteArray key = path.toLower();
    const auto it = ids.constFind(key);
    if (it != ids.constEnd())
        return *it;
    const std::uint32_t id = std::uint32_t(ids.size()) + 1;
    ids.insert(key, id);
    return id;
}

QString deviceNodeName(std::uint32_t)
{
    // Windows names a HID device by a long interface path nobody types.
    return {};
}

int probeDeviceOpen(const QByteArray& path)
{
    // The same access and sharing as hidapi asks for.
    HANDLE h = CreateFileA(path.constData(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return int(GetLastError());
    CloseHandle(h);
    return 0;
}

DeviceOpenError classifyOpenError(int systemError)
{
    switch (DWORD(systemError)) {
    case ERROR_ACCESS_DENIED:
        return DeviceOpenError::PermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return DeviceOpenError::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
        return DeviceOpenError::Gone;
    default:
        return DeviceOpenError::Other;
    }
}

QString systemErrorText(int systemError)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(systemError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString::number(systemError);
    if (text)
        LocalFree(text);
    return out;
}

QString permissionAdvice(bool english)
{
    // No driver or rule is needed on Windows: a refusal means another
    // program holds the reader.
    return english ? QStringLiteral("Close the other program that uses it; see the README.")
                   : QStringLiteral("Закройте другую программу, которая его использует; см. README.");
}

QByteArray readReportDescriptor(const QByteArray& path)
{
#if defined(HID_API_VERSION) && HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
    hid_device* h = hid_open_path(path.constData());
    if (!h)
        return {};
    QByteArray descriptor(HID_API_MAX_REPORT_DESCRIPTOR_SIZE, Qt::Uninitialized);
    const int n = hid_get_report_descriptor(h, reinterpret_cast<unsigned char*>(descriptor.data()),
                                            size_t(descriptor.size()));
    hid_close(h);
    if (n <= 0)
        return {};
    descriptor.truncate(n);
    return descriptor;
#else
    Q_UNUSED(path);
    return {};
#endif
}

} // namespace zt::platform
