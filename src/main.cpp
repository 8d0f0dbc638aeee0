#include <QCoreApplication>
#include <cstdio>

// The application shell (status item, check cycle, preferences) is not built yet; until
// then the program only says so, so that the run command has something honest to run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Vantler: the IMAP kit and settings store are built; the tray application is not "
                         "built yet.\n");
    return 0;
}
