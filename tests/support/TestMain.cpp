#include <gtest/gtest.h>
#ifdef VANTLER_GUI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <cstdio>

// Every test program gets a Qt application object, so sockets, timers, codecs (and widgets) work.
int main(int argc, char** argv) {
#if defined(VANTLER_DESKTOP_TESTS)
    // Desktop programs run inside tests/support/desktop-session.sh, which sets up X and the bus.
    if (qEnvironmentVariableIsEmpty("VANTLER_DESKTOP_DIR") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run this program through tests/support/desktop-session.sh\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
#elif defined(VANTLER_GUI_TESTS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
