#include "platform/System.h"

#include <QDir>
#include <QFileInfo>

namespace zt::platform {

QString executablePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

bool isSystemProgramFolder(const QString& dir)
{
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()) + QLatin1Char('/');
    for (const char* prefix : {"/usr/", "/bin/", "/sbin/"}) {
        if (path.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// A socket path inside the user's own runtime folder, which nobody else can enter.
QString localServerName(const QString& baseName, const QString& userRuntimeDir)
{
    return QDir(userRuntimeDir).filePath(baseName + QStringLiteral(".socket"));
}

// The standard streams are the terminal's already.
void attachToParentConsole() {}

// Nothing stops a window of X11 or Wayland from asking to come to the front.
void allowOtherInstanceToComeForward() {}

} // namespace zt::platform
