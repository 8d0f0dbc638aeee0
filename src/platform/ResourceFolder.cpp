/*
 * Chooses the folder in this order: a path set for tests, then share/vantler beside the installed
 * program when that folder exists, then the source-tree folder compiled in as
 * VANTLER_SOURCE_RESOURCES.
 */
#include "platform/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString& overridePath() {
    static QString path;
    return path;
}
} // namespace

QString ResourceFolder::Path() {
    if (!overridePath().isEmpty())
        return overridePath();
    // Installed: <prefix>/bin/vantler next to <prefix>/share/vantler.
    if (QCoreApplication::instance()) {
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vantler"));
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return QStringLiteral(VANTLER_SOURCE_RESOURCES);
}

QString ResourceFolder::File(const QString& name) {
    return Path() + QLatin1Char('/') + name;
}

void ResourceFolder::SetPathForTests(const QString& path) {
    overridePath() = path;
}
