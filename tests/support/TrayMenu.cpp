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

} // namespace TrayMenu
