#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The program under test seen from outside on the private desktop: commands run to their end,
// and the top-level tray menu read and clicked as a status-notifier host does (through
// tests/support/tray-menu.py; the desktop needs a status-notifier watcher).
namespace TrayMenu {

// Runs a command to its end (20 s at most), the event loop running meanwhile; its standard
// output. exitCode gets -1 for a crash
// or a time-out.
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr);

// One line per top-level entry: "-" for a separator, else label<TAB>enabled; empty while no
// item is registered. With a path of labels: the entries of the submenu it leads to, each
// submenu on the way opened as a host opens it (empty when a label is not there).
QStringList Layout(const QStringList& path = {});

// The whole menu, submenus opened as a host opens them (AboutToShow, then "opened"): one line
// per entry, two blanks per level, "-" for a separator, else the label as a host shows it.
QStringList Tree();

// Sends "clicked" to the top-level entry with that label; false when there is none.
bool Click(const QString& label);
// Opens the submenus along the path and clicks its last label; false when one is not there.
bool Click(const QStringList& path);

// One tray-menu.py that answers many requests (no python start for each), for tests that read
// and click the menu hundreds of times.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The output lines of tray-menu.py for these arguments (a command and its labels, none with a
    // tab or line break); rc gets its exit code, -1 when it gave no answer within 20 s.
    QStringList Run(const QStringList& args, int* rc = nullptr);

private:
    QProcess myProcess;
    QByteArray myOutput;
};

} // namespace TrayMenu
