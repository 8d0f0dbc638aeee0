#include "platform/desktop/ResourceLookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Installed: <prefix>/share/vantler beside the program's bin/; in a build tree: the sources' resources/.
QString ResourceLookup::Folder() {
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/vantler"));
    if (QFileInfo(installed).isDir())
        return QDir(installed).canonicalPath();
#ifdef VANTLER_SOURCE_RESOURCES
    if (QFileInfo(QStringLiteral(VANTLER_SOURCE_RESOURCES)).isDir())
        return QStringLiteral(VANTLER_SOURCE_RESOURCES);
#endif
    return {};
}
