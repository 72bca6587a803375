#include "app/SettingsPath.h"

#include <QDir>
#include <QTemporaryFile>

namespace zt {

QString chooseSettingsPath(const QString& appDir, bool appDirWritable, const QString& userConfigDir)
{
    const QString folder = appDirWritable || userConfigDir.isEmpty() ? appDir : userConfigDir;
    return QDir(folder).filePath(QString::fromLatin1(kSettingsFileName));
}

bool isDirectoryWritable(const QString& dir)
{
    if (dir.isEmpty() || !QDir(dir).exists())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".zandrel-write-test-XXXXXX")));
    return probe.open();
}

} // namespace zt
