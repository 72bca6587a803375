#include "platform/NetworkFileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <sys/vfs.h>

namespace zt::platform {
namespace {
// Magic numbers of linux/magic.h (and fs/smb), kept here so no kernel header is needed.
constexpr unsigned long kNfs = 0x6969;
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kAfs = 0x5346414F;
constexpr unsigned long kCoda = 0x73757245;
constexpr unsigned long kNcp = 0x564C;
} // namespace

QString networkFileSystemName(unsigned long magic)
{
    switch (magic & 0xFFFFFFFFUL) {
    case kNfs:
        return QStringLiteral("NFS");
    case kSmb:
    case kCifs:
    case kSmb2:
        return QStringLiteral("SMB");
    case kAfs:
        return QStringLiteral("AFS");
    case kCoda:
        return QStringLiteral("Coda");
    case kNcp:
        return QStringLiteral("NCP");
    default:
        return {};
    }
}

QString networkFileSystemOf(const QString& path)
{
    // The file may not exist yet: ask about the nearest folder that does.
    QString probe = QFileInfo(path).absoluteFilePath();
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            break;
        probe = parent;
    }
    struct statfs fs {};
    if (statfs(QFile::encodeName(probe).constData(), &fs) != 0)
        return {};
    return networkFileSystemName(static_cast<unsigned long>(fs.f_type));
}

} // namespace zt::platform
