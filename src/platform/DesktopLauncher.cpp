#include "platform/DesktopLauncher.h"

#include "platform/ChildEnvironment.h"
#include "platform/DefaultApplications.h"
#include "platform/DesktopEntry.h"
#include "platform/SystemLog.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {

DesktopLauncher::Starter& starterHook() {
    static DesktopLauncher::Starter s;
    return s;
}

void log(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" DesktopLauncher: ") + text);
}

bool start(const DesktopEntry& entry, const QStringList& files) {
    QStringList command = entry.Command(files);
    if (command.isEmpty())
        return false;
    if (entry.Terminal) {
        const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (!terminal.isEmpty())
            command = QStringList{terminal, QStringLiteral("-e")} + command;
    }
    QString program = command.takeFirst();
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        log(QStringLiteral("the program of ") + entry.FilePath + QStringLiteral(" was not found"));
        return false;
    }
    if (starterHook())
        return starterHook()(program, command, entry.Path);
    QProcess process;
    process.setProgram(program);
    process.setArguments(command);
    process.setWorkingDirectory(entry.Path);
    process.setProcessEnvironment(ChildEnvironment::Make());
    if (process.startDetached())
        return true;
    log(QStringLiteral("could not start ") + program);
    return false;
}

bool launchFor(const QStringList& mimeTypes, const QStringList& files) {
    for (const QString& path : DefaultApplications::For(mimeTypes)) {
        const std::optional<DesktopEntry> entry = DesktopEntry::Read(path);
        if (entry && start(*entry, files))
            return true;
    }
    log(QStringLiteral("no application for ") + mimeTypes.value(0));
    return false;
}

} // namespace

bool DesktopLauncher::OpenFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    QStringList types{mime.name()};
    types << mime.aliases() << mime.allAncestors();
    return launchFor(types, {info.absoluteFilePath()});
}

bool DesktopLauncher::LaunchDefaultMailProgram() {
    return launchFor({QStringLiteral("x-scheme-handler/mailto")}, {});
}

void DesktopLauncher::SetStarterForTests(Starter starter) {
    starterHook() = std::move(starter);
}
