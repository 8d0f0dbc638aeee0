/*
 * Runs the build's CMake script in script mode to write a header into a temporary directory, then
 * checks the version macros and build date in that header. Generate sets or removes
 * SOURCE_DATE_EPOCH in the child process's environment, so one case can expect a fixed date and
 * the other today's UTC date.
 */
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The build's version numbers and date as the About window receives them.
namespace {
QByteArray Generate(const QString& version, const QByteArray& sourceDateEpoch) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("BuildInfo.h"));
    QProcess cmake;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty epoch removes the variable instead of setting it to empty, so the script sees no
    // epoch at all.
    if (sourceDateEpoch.isEmpty())
        env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    else
        env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::fromLatin1(sourceDateEpoch));
    cmake.setProcessEnvironment(env);
    cmake.start(QStringLiteral(VANTLER_CMAKE_COMMAND),
                {QStringLiteral("-DOUT=") + out, QStringLiteral("-DVERSION=") + version, QStringLiteral("-P"),
                 QStringLiteral(VANTLER_SOURCE_DIR "/cmake/BuildInfo.cmake")});
    // Waits at most 30 seconds. If the run fails or times out, no file is written and Generate
    // returns empty bytes, so every contains check fails.
    cmake.waitForFinished(30000);
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(BuildInfo, FourVersionNumbersAndTheBuildDateHonouringSourceDateEpoch) {
    const QByteArray full = Generate(QStringLiteral("2.1.0.3"), "1236384000"); // 2009-03-07 00:00 UTC
    EXPECT_TRUE(full.contains("VANTLER_MAJOR_VERSION 2\n"));
    EXPECT_TRUE(full.contains("VANTLER_MINOR_VERSION 1\n"));
    EXPECT_TRUE(full.contains("VANTLER_BUG_VERSION 0\n"));
    EXPECT_TRUE(full.contains("VANTLER_NONRELEASE_VERSION 3\n"));
    EXPECT_TRUE(full.contains("VANTLER_BUILD_DATE \"2009-03-07\""));

    // With the two-part version "0.1", the absent bug and nonrelease parts are expected to come
    // out as 0.
    const QByteArray shortVersion = Generate(QStringLiteral("0.1"), QByteArray());
    EXPECT_TRUE(shortVersion.contains("VANTLER_MINOR_VERSION 1\n"));
    EXPECT_TRUE(shortVersion.contains("VANTLER_BUG_VERSION 0\n"));
    EXPECT_TRUE(shortVersion.contains("VANTLER_NONRELEASE_VERSION 0\n"));
    EXPECT_TRUE(shortVersion.contains(
        "VANTLER_BUILD_DATE \"" + QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toLatin1()));
}
