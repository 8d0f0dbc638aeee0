// The demo as a newcomer starts it on a machine without a desktop: the private desktop it starts
// must frame windows (a window manager runs there), and it must go away with the demo.

#include "support/WaitUntil.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

#ifdef VANTLER_PROGRAM

namespace {

// What xprop prints for the root window's property on display, or nothing when no X server
// answers there.
std::optional<QByteArray> RootProperty(const QString& display, const QString& property) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-display"), display, QStringLiteral("-root"), property});
    if (!xprop.waitForFinished(5000) || xprop.exitStatus() != QProcess::NormalExit || xprop.exitCode() != 0)
        return std::nullopt;
    return xprop.readAllStandardOutput();
}

bool WindowManagerRuns(const QString& display) {
    const auto told = RootProperty(display, QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
    return told && told->contains("window id");
}

} // namespace

TEST(Demo, WithoutADesktopItsPrivateOneFramesWindowsAndStopsWithTheDemo) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QStringLiteral("bash"),
               {QStringLiteral(VANTLER_SOURCE_DIR "/tools/demo.sh"), QStringLiteral(VANTLER_PROGRAM)});
    ASSERT_TRUE(demo.waitForStarted());

    // The demo's banner names the display it runs on.
    QByteArray out;
    QString display;
    const QRegularExpression shown(QStringLiteral("\\(display (:\\d+)\\)"));
    const bool announced = WaitUntil(
        [&] {
            out += demo.readAllStandardOutput();
            display = shown.match(QString::fromUtf8(out)).captured(1);
            return !display.isEmpty() || demo.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(announced && !display.isEmpty()) << out.toStdString();

    EXPECT_TRUE(WaitUntil([&] { return WindowManagerRuns(display); }, 20000))
        << "no window manager on the demo's desktop " << display.toStdString();

    demo.terminate();
    ASSERT_TRUE(demo.waitForFinished(60000));
    EXPECT_FALSE(RootProperty(display, QStringLiteral("_NET_SUPPORTING_WM_CHECK")))
        << "the private desktop stopped with the demo";
}

#endif
