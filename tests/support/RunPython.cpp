/*
 * Runs python3 -c with an inline script and collects its exit code and both outputs.
 */
#include "support/RunPython.h"

#include <QProcess>
#include <gtest/gtest.h>

PythonRun RunPython(const char* script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    PythonRun run;
    run.finished = p.waitForFinished(60000);
    if (!run.finished) {
        // After a minute the process is killed and reaped, and finished stays false.
        p.kill();
        p.waitForFinished(5000);
    }
    if (run.finished && p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

QByteArray PythonOutput(const char* script, const QStringList& args) {
    const PythonRun run = RunPython(script, args);
    // EXPECT, not ASSERT, so the output is still returned to the caller after a failure.
    EXPECT_TRUE(run.finished) << "python3 did not finish";
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out;
}
