/*
 * Lets tests read and click the tray menu through tray-menu.py, run by python3. Layout, Tree and
 * Click each start the script once through RunTool, with a subcommand and labels, and turn any
 * nonzero exit code into an empty or false result. Session starts the script once in serve mode.
 * It then writes each request as one tab-joined line and reads standard output until an end marker
 * and an exit code arrive. Its destructor closes the script's input and allows five seconds before
 * killing it.
 */
#include "TrayMenu.h"

#include "WaitUntil.h"

#include <QProcess>

namespace TrayMenu {

QString RunTool(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.start(program, args);
    // The event loop runs meanwhile, so a tray item of the test's own process can answer.
    if (p.waitForStarted(20000))
        WaitUntil([&p] { return p.state() == QProcess::NotRunning; }, 20000);
    // A crashed process gives -1 rather than an exit code.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

namespace {
QString Script() {
    return QStringLiteral(VANTLER_SOURCE_DIR "/tests/support/tray-menu.py");
}
} // namespace

QStringList Layout(const QStringList& path) {
    int rc = 0;
    const QString out = RunTool(QStringLiteral("/usr/bin/python3"),
                                QStringList{Script(), QStringLiteral("layout")} + path, &rc);
    return rc == 0 ? out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

QStringList Tree() {
    int rc = 0;
    const QString out = RunTool(QStringLiteral("/usr/bin/python3"), {Script(), QStringLiteral("tree")}, &rc);
    return rc == 0 ? out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

bool Click(const QString& label) {
    return Click(QStringList{label});
}

bool Click(const QStringList& path) {
    int rc = 0;
    RunTool(QStringLiteral("/usr/bin/python3"), QStringList{Script(), QStringLiteral("click")} + path, &rc);
    return rc == 0;
}

Session::Session() {
    myProcess.start(QStringLiteral("/usr/bin/python3"), {Script(), QStringLiteral("serve")});
    myProcess.waitForStarted(20000);
}

Session::~Session() {
    myProcess.closeWriteChannel();
    if (!myProcess.waitForFinished(5000)) {
        myProcess.kill();
        myProcess.waitForFinished(5000);
    }
}

QStringList Session::Run(const QStringList& args, int* rc) {
    if (rc)
        *rc = -1;
    // A tab or line break would split the tab-joined request line, so such a request is refused
    // unsent and rc stays -1.
    for (const QString& arg : args)
        if (arg.contains(QLatin1Char('\t')) || arg.contains(QLatin1Char('\n')))
            return {};
    if (args.isEmpty() || myProcess.state() != QProcess::Running)
        return {};
    myOutput.clear();
    myProcess.write(args.join(QLatin1Char('\t')).toUtf8() + '\n');
    // The answer ends in a line "\x04" and the exit code.
    qsizetype end = -1;
    const bool answered = WaitUntil(
        [&] {
            myOutput += myProcess.readAllStandardOutput();
            end = myOutput.indexOf('\x04');
            // Waits for the line break after the marker too; otherwise the exit code could be read
            // cut short.
            return end >= 0 && myOutput.indexOf('\n', end) >= 0;
        },
        20000);
    if (!answered)
        return {};
    if (rc)
        *rc = myOutput.mid(end + 1, myOutput.indexOf('\n', end) - end - 1).toInt();
    return QString::fromUtf8(myOutput.left(end)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace TrayMenu
