#include "platform/System.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <cstdio>

namespace zt::platform {

QString executablePath()
{
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(sizeof(buffer) / sizeof(buffer[0])));
    if (n == 0 || n >= sizeof(buffer) / sizeof(buffer[0]))
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)));
}

bool isSystemProgramFolder(const QString& dir)
{
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()).toLower() + QLatin1Char('/');
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
        const QString root = QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable(variable))).toLower();
        if (!root.isEmpty() && root != QLatin1String(".") && path.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Pipe names are machine-wide: the user's own folder, hashed, keeps each
// user's instance apart.
QString localServerName(const QString& baseName, const QString& userRuntimeDir)
{
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(userRuntimeDir).toLower().toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(16);
    return baseName + QLatin1Char('-') + QString::fromLatin1(hash);
}

void attachToParentConsole()
{
    // Output already redirected to a file or pipe stays where it is.
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::FILE* ignored = nullptr;
    (void)freopen_s(&ignored, "CONOUT$", "w", stdout);
    (void)freopen_s(&ignored, "CONOUT$", "w", stderr);
}

// Windows lets only the foreground program hand the foreground on.
void allowOtherInstanceToComeForward() { AllowSetForegroundWindow(ASFW_ANY); }

} // namespace zt::platform
