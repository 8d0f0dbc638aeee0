/*
 * Finds and starts the desktop's handler for a file or for mailto links. OpenFile gathers the
 * file's MIME type, aliases and ancestors. launchFor tries each candidate from DefaultApplications
 * in order and stops at the first one that start() gets running. start builds the arguments from
 * the entry, resolves the program and wraps terminal programs as x-terminal-emulator -e. It then
 * hands the result to the test starter or starts it detached, with the withheld variables removed.
 */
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

// One starter for the process, created on first use; while it is empty, programs are really
// started.
DesktopLauncher::Starter& starterHook() {
    static DesktopLauncher::Starter s;
    return s;
}

void log(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" DesktopLauncher: ") + text);
}

// The program file of a command's first word: a path as it is, a name looked up in PATH; empty
// when there is no such program.
QString programFile(const QString& word) {
    // A word with a slash is used as a path; a relative one is resolved against the current
    // folder.
    const QString program = word.contains(QLatin1Char('/')) ? word : QStandardPaths::findExecutable(word);
    const QFileInfo info(program);
    return !program.isEmpty() && info.isFile() && info.isExecutable() ? program : QString();
}

bool start(const DesktopEntry& entry, const QStringList& files) {
    QStringList command = entry.Command(files);
    if (command.isEmpty())
        return false;
    QString program = programFile(command.takeFirst());
    if (program.isEmpty()) {
        log(QStringLiteral("the program of ") + entry.FilePath + QStringLiteral(" was not found"));
        return false;
    }
    // A terminal program started without a terminal runs unseen: it gets the desktop's
    // terminal emulator, which takes the program and its arguments after -e, or is passed over.
    if (entry.Terminal) {
        const QString terminal = programFile(QStringLiteral("x-terminal-emulator"));
        if (terminal.isEmpty()) {
            log(entry.FilePath + QStringLiteral(" needs a terminal and no x-terminal-emulator was found"));
            return false;
        }
        // Example: /usr/bin/mutt with no arguments becomes x-terminal-emulator -e /usr/bin/mutt.
        command = QStringList{QStringLiteral("-e"), program} + command;
        program = terminal;
    }
    // The hook sees the final program and arguments, terminal wrapping included, and its answer
    // counts as whether the start succeeded.
    if (starterHook())
        return starterHook()(program, command, entry.Path);
    QProcess process;
    process.setProgram(program);
    process.setArguments(command);
    process.setWorkingDirectory(entry.Path);
    process.setProcessEnvironment(ChildEnvironment::Make());
    // The started program runs on independently; the QProcess object only carries the settings.
    if (process.startDetached())
        return true;
    log(QStringLiteral("could not start ") + program);
    return false;
}

bool launchFor(const QStringList& mimeTypes, const QStringList& files) {
    for (const QString& path : DefaultApplications::For(mimeTypes)) {
        const std::optional<DesktopEntry> entry = DesktopEntry::Read(path);
        // An unreadable entry or a failed start falls through to the next candidate.
        if (entry && start(*entry, files))
            return true;
    }
    // Only the first type is named in the log.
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
    // Aliases and ancestors come after the type itself, so its own handlers rank first.
    types << mime.aliases() << mime.allAncestors();
    return launchFor(types, {info.absoluteFilePath()});
}

bool DesktopLauncher::LaunchDefaultMailProgram() {
    // With no files, no field code expands to anything and nothing is appended.
    return launchFor({QStringLiteral("x-scheme-handler/mailto")}, {});
}

void DesktopLauncher::SetStarterForTests(Starter starter) {
    starterHook() = std::move(starter);
}
