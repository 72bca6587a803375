#include "platform/NetworkFileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace zt::platform {

QString networkFileSystemName(unsigned long)
{
    // Windows tells a network drive by its drive type, not by a magic number.
    return {};
}

QString networkFileSystemOf(const QString& path)
{
    const QString root = QFileInfo(path).absoluteFilePath().left(3);
    if (path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("//")))
        return QStringLiteral("SMB");
    const std::wstring wroot = QDir::toNativeSeparators(root).toStdWString();
    return GetDriveTypeW(wroot.c_str()) == DRIVE_REMOTE ? QStringLiteral("SMB") : QString();
}

} // namespace zt::platform
