#include "app/App.h"
#include "platform/QuitSignals.h"
#include "platform/desktop/GraphicalSession.h"
#include "settings/MyPref.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

// The program lives in the tray: it has no main window, and closing the About box or a mail
// window must not end it. It ends through Quit in its menu, a quit signal or the session's end;
// each runs the Close event (stop notice, settings written) before the loop ends.
int main(int argc, char** argv) {
    // Without a display Qt would abort with a message about reinstalling the program.
    GraphicalSession session(argc, argv);
    if (!session.Reachable()) {
        std::fprintf(stderr, "%s\n", GraphicalSession::Message());
        return 1;
    }
    QApplication qapp(argc, argv);
    // Qt is connected now: the check's connection can leave without the server resetting.
    session.Release();
    QApplication::setApplicationName(QStringLiteral("Vantler"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantler"));
    QApplication::setQuitOnLastWindowClosed(false);

    int result = 0;
    {
        App app;
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::Received, &qapp, [] { QCoreApplication::exit(0); });
        QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &app, &App::Event_Close);
        // The Open event runs once the loop runs, so a quit it asks for ends the loop.
        QTimer::singleShot(0, &app, &App::Event_Open);
        result = app.ExitCode(QApplication::exec());
    }
    MyPref::Release();
    return result;
}
