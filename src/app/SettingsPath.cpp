#include "app/SettingsPath.h"

#include <QDir>

namespace zt {

QString chooseSettingsPath(const QString& appDir, bool appDirWritable, const QString& userConfigDir)
{
    const QString folder = appDirWritable || userConfigDir.isEmpty() ? appDir : userConfigDir;
    return QDir(folder).filePath(QString::fromLatin1(kSettingsFileName));
}

} // namespace zt
