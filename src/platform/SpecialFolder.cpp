#include "platform/SpecialFolder.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString SpecialFolder::Preferences() {
    QString path = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative path.
    if (path.isEmpty() || QDir::isRelativePath(path)) {
        // Without HOME, Qt's home is "/": nothing of the user's belongs in /.config.
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            return {};
        path = home + QStringLiteral("/.config");
    }
    path = QDir::cleanPath(path);
    if (!QFileInfo(path).isDir()) {
        if (QDir().mkpath(path))
            QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            SystemLog::Write(SystemLog::LongTime() +
                             QStringLiteral(" Vantler: could not create the folder ") + path);
    }
    return path;
}

QString SpecialFolder::Temporary() {
    return QDir::tempPath();
}
