#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace zt {

bool isDirectoryWritable(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".zandrel-write-test-XXXXXX")));
    return probe.open();
}

} // namespace zt
