#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zt {

// Why a device could not be opened, in the terms the user can act on.
enum class DeviceOpenError { PermissionDenied, Busy, Gone, Other };

namespace platform {

// A number for a HID device path that stays the same for as long as the
// device stays plugged in; 0 for a path this system never names a HID
// device by (it is left alone). The number may come back for the next
// device plugged in after a removal.
[[nodiscard]] std::uint32_t deviceInstanceId(const QByteArray& path);
// The name the user knows the device by ("/dev/hidrawN"); empty when the
// system has none to show.
[[nodiscard]] QString deviceNodeName(std::uint32_t instanceId);

// Opens `path` once for reading and writing, as hidapi would, and closes it
// again: the system's error code of the failure (errno, GetLastError), 0
// when the open works now.
[[nodiscard]] int probeDeviceOpen(const QByteArray& path);

// The kind of a system error code returned by probeDeviceOpen.
[[nodiscard]] DeviceOpenError classifyOpenError(int systemError);

// The system's own words for an error code.
[[nodiscard]] QString systemErrorText(int systemError);

// What the user can do about a reader that refuses access on this system.
[[nodiscard]] QString permissionAdvice(bool english);

// The HID report descriptor of the device at `path`; empty when the system
// does not give it (the caller then assumes the reader's report length).
[[nodiscard]] QByteArray readReportDescriptor(const QByteArray& path);

#if defined(__linux__)
// Where sysfs keeps the report descriptor of a hidraw node.
[[nodiscard]] QByteArray reportDescriptorPath(const QByteArray& node);
#endif

} // namespace platform
} // namespace zt
