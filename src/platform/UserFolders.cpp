#include "platform/UserFolders.h"

#include "platform/Files.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zt {
namespace {
const QString kFolderName = QStringLiteral("Zandrel");

QString canonicalDir(const QString& dir)
{
    const QString c = QFileInfo(dir).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(dir).absoluteFilePath()) : c;
}
} // namespace

ProgramFolder inspectProgramFolder(const QString& dir, const QString& buildDir)
{
    ProgramFolder f;
    f.dir = dir;
    f.buildTree = !dir.isEmpty() && !buildDir.isEmpty() && canonicalDir(dir) == canonicalDir(buildDir);
    f.settingsPresent = !dir.isEmpty() && QFileInfo(QDir(dir).filePath(QString::fromLatin1(kSettingsFileName))).isFile();
    f.systemFolder = platform::isSystemProgramFolder(dir);
    // Writing is tried only where it can matter: the probe is a file, and an
    // installed program's folder gets none.
    f.writable = (f.buildTree || f.settingsPresent) && !f.systemFolder && isDirectoryWritable(dir);
    return f;
}

bool isPortable(const ProgramFolder& folder)
{
    return !folder.dir.isEmpty() && folder.writable && !folder.systemFolder &&
           (folder.buildTree || folder.settingsPresent);
}

QString chooseSettingsPath(const ProgramFolder& folder, const QString& userConfigDir)
{
    // Without a configuration folder (no home at all) the program's folder
    // is still where a file is read from.
    const QString dir = isPortable(folder) || userConfigDir.isEmpty() ? folder.dir : userConfigDir;
    return QDir(dir).filePath(QString::fromLatin1(kSettingsFileName));
}

QString userConfigDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(kFolderName);
}

QString userFilesDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(kFolderName);
}

} // namespace zt
