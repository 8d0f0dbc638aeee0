// The tools started with arguments they do not take, or asked for help: a refusal comes with
// the usage on stderr and exit code 2 before anything is installed, built or started, and help
// goes to stdout with exit code 0. Every command that would install, build or start something
// is a stand-in that writes down its call, so a tool that goes on anyway shows what it did.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The source tree: working directory of every run and the base of Tool() paths.
const QString kSource = QStringLiteral(VANTLER_SOURCE_DIR);

struct ToolRun {
    int code = -1;
    QString out;
    QString err;
    QString calls;
};

class StandIns {
public:
    StandIns() {
        const QStringList names{
            QStringLiteral("apt-get"),    QStringLiteral("sudo"),   QStringLiteral("dpkg-query"),
            QStringLiteral("systemctl"),  QStringLiteral("cmake"),  QStringLiteral("ninja"),
            QStringLiteral("ctest"),      QStringLiteral("Xvfb"),   QStringLiteral("dovecot"),
            QStringLiteral("openbox"),    QStringLiteral("trayer"), QStringLiteral("dunst"),
            QStringLiteral("dbus-daemon")};
        QDir().mkpath(Bin());
        QDir().mkpath(BuildDir());
        for (const QString& name : names) {
            QFile script(Bin() + QLatin1Char('/') + name);
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >>'" + CallLog().toUtf8() + "'\n");
            script.close();
            // Owner execute permission is needed for the scripts to run when found on PATH.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A readable file with no executable bit, for the "file that is no program" rows.
        QFile text(NotAProgram());
        EXPECT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a program\n");
    }

    QString Bin() const { return myDir.path() + QStringLiteral("/bin"); }
    QString BuildDir() const { return myDir.path() + QStringLiteral("/build"); }
    QString NotAProgram() const { return myDir.path() + QStringLiteral("/notes.txt"); }
    // The temporary directory itself, for the "folder" row and as the parent of a path where
    // nothing exists.
    QString Folder() const { return myDir.path(); }

    // Runs program with arguments from the source folder, the stand-ins first on PATH; with
    // display, a DISPLAY where no X server answers, else none at all.
    ToolRun Run(const QString& program, const QStringList& arguments, bool display) const {
        // Clears the log so the calls of an earlier Run on the same StandIns never count for this
        // one.
        QFile::remove(CallLog());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The host's displays and any build-parallelism setting are dropped, so the runner's own
        // session cannot change the outcome.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "CMAKE_BUILD_PARALLEL_LEVEL"})
            env.remove(QString::fromLatin1(name));
        // With a password imap-list would go on to connect: only the arguments stop it.
        env.insert(QStringLiteral("IMAP_PASSWORD"), QStringLiteral("unused"));
        if (display)
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4093"));
        env.insert(QStringLiteral("PATH"), Bin() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        // Points the tools' build directory into the temporary directory.
        env.insert(QStringLiteral("VANTLER_BUILD_DIR"), BuildDir());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(kSource);
        process.start(program, arguments);
        ToolRun run;
        // On a timeout the code stays -1 and err starts with a note, followed by whatever stderr
        // was captured.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            run.err = QStringLiteral("(did not end within 120 s)");
        } else if (process.exitStatus() == QProcess::NormalExit) {
            run.code = process.exitCode();
        }
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err += QString::fromUtf8(process.readAllStandardError());
        QFile log(CallLog());
        if (log.open(QIODevice::ReadOnly))
            run.calls = QString::fromUtf8(log.readAll());
        return run;
    }

private:
    QString CallLog() const { return myDir.path() + QStringLiteral("/calls"); }

    QTemporaryDir myDir;
};

struct ArgumentRow {
    // Text describing the wrong behaviour the row guards against; Check shows it as the trace.
    const char* fault;
    QString program;
    QStringList arguments;
    bool display;
    int code;
    // Where the usage must be: "out" (asked for) or "err" (refused).
    const char* usageOn;
    QString usageStart;
    // A stand-in call that must be among the calls; empty: no call at all.
    QString call;
};

void Check(const StandIns& standIns, const ArgumentRow& row) {
    SCOPED_TRACE(row.fault);
    const ToolRun run = standIns.Run(row.program, row.arguments, row.display);
    const auto context = [&] {
        return QStringLiteral("\n-- stdout:\n%1\n-- stderr:\n%2\n-- calls:\n%3")
            .arg(run.out, run.err, run.calls)
            .toStdString();
    };
    EXPECT_EQ(run.code, row.code) << context();
    // Compared as a byte array because usageOn is a C string pointer; comparing the pointers would
    // not compare the text.
    const bool onOut = QByteArray(row.usageOn) == "out";
    // An empty usageStart skips the usage check, as in the test.sh row that must pass its options
    // on.
    if (!row.usageStart.isEmpty()) {
        EXPECT_TRUE((onOut ? run.out : run.err).contains(row.usageStart)) << context();
    }
    if (row.call.isEmpty()) {
        EXPECT_TRUE(run.calls.isEmpty()) << "nothing may be installed, built or started" << context();
        // No banner, no "starting a private desktop" before a refusal.
        if (!onOut) {
            EXPECT_TRUE(run.out.isEmpty()) << context();
        }
    } else {
        EXPECT_TRUE(run.calls.contains(row.call)) << context();
    }
}

// Absolute path of a script under tools/ in the source tree, passed to bash or python3 as its
// first argument.
QString Tool(const char* name) {
    return kSource + QStringLiteral("/tools/") + QString::fromLatin1(name);
}

} // namespace

TEST(ToolArguments, RefusedWithUsageAndExitTwoBeforeAnythingIsInstalledBuiltOrStarted) {
    // One StandIns serves every row; each Run starts from an empty call log.
    StandIns standIns;
    const QString bash = QStringLiteral("bash");
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString runUsage = QStringLiteral("Usage: tools/run.sh");
    const QString testUsage = QStringLiteral("Usage: tools/test.sh");
    const QString demoUsage = QStringLiteral("Usage: tools/demo.sh");
    const QString pyUsage = QStringLiteral("usage: tools/demo.py");
    const QList<ArgumentRow> rows{
        {"run.sh installed, built and passed an unknown option to the program",
         bash,
         {Tool("run.sh"), QStringLiteral("--bogus")},
         false,
         2,
         "err",
         runUsage,
         {}},
        {"run.sh took a stray word for the program after the build",
         bash,
         {Tool("run.sh"), QStringLiteral("--demo"), QStringLiteral("inbox")},
         false,
         2,
         "err",
         runUsage,
         {}},
        {"run.sh dropped the program's arguments given with --demo",
         bash,
         {Tool("run.sh"), QStringLiteral("--demo"), QStringLiteral("--"), QStringLiteral("-platform")},
         false,
         2,
         "err",
         runUsage,
         {}},
        {"test.sh handed an unknown option to ctest after the whole build",
         bash,
         {Tool("test.sh"), QStringLiteral("--bogus")},
         false,
         2,
         "err",
         testUsage,
         {}},
        {"test.sh ran every test when ctest passed over a mistyped option",
         bash,
         {Tool("test.sh"), QStringLiteral("-l"), QStringLiteral("unit")},
         false,
         2,
         "err",
         testUsage,
         {}},
        {"test.sh ran every test for a label option without its label",
         bash,
         {Tool("test.sh"), QStringLiteral("-L")},
         false,
         2,
         "err",
         testUsage,
         {}},
        {"test.sh refused ctest options it passes on",
         bash,
         {Tool("test.sh"), QStringLiteral("-L"), QStringLiteral("unit"), QStringLiteral("-j"),
          QStringLiteral("2"), QStringLiteral("-R"), QStringLiteral("Plist"),
          QStringLiteral("--output-on-failure")},
         false,
         0,
         "out",
         {},
         QStringLiteral("-L unit -j 2 -R Plist --output-on-failure")},
        {"fuzz.sh refused a wrong number of seconds without its usage",
         bash,
         {Tool("fuzz.sh"), QStringLiteral("ten")},
         false,
         2,
         "err",
         QStringLiteral("Usage: tools/fuzz.sh"),
         {}},
        {"demo.sh started a private desktop for an unknown option",
         bash,
         {Tool("demo.sh"), QStringLiteral("--bogus")},
         false,
         2,
         "err",
         demoUsage,
         {}},
        {"demo.sh started a server for an unknown option on a desktop",
         bash,
         {Tool("demo.sh"), QStringLiteral("--bogus")},
         true,
         2,
         "err",
         demoUsage,
         {}},
        {"demo.sh started a server for a file that is no program",
         bash,
         {Tool("demo.sh"), standIns.NotAProgram()},
         true,
         2,
         "err",
         demoUsage,
         {}},
        {"demo.sh started a private desktop for a folder",
         bash,
         {Tool("demo.sh"), standIns.Folder()},
         false,
         2,
         "err",
         demoUsage,
         {}},
        {"demo.sh started a server for a path where nothing is",
         bash,
         {Tool("demo.sh"), standIns.Folder() + QStringLiteral("/nothing")},
         true,
         2,
         "err",
         demoUsage,
         {}},
        {"demo.py started a server for an unknown option",
         python,
         {Tool("demo.py"), QStringLiteral("--bogus")},
         true,
         2,
         "err",
         pyUsage,
         {}},
        {"demo.py started a server for a file that is no program",
         python,
         {Tool("demo.py"), standIns.NotAProgram()},
         true,
         2,
         "err",
         pyUsage,
         {}},
        {"imap-list took an unknown option for the host and looked it up",
         QStringLiteral(IMAP_LIST_PATH),
         {QStringLiteral("--bogus"), QStringLiteral("143"), QStringLiteral("demo"), QStringLiteral("INBOX")},
         false,
         2,
         "err",
         QStringLiteral("usage: IMAP_PASSWORD=... imap-list"),
         {}},
        {"imap-list took an unknown option for the mailbox and connected",
         QStringLiteral(IMAP_LIST_PATH),
         {QStringLiteral("127.0.0.1"), QStringLiteral("1"), QStringLiteral("demo"), QStringLiteral("--all")},
         false,
         2,
         "err",
         QStringLiteral("usage: IMAP_PASSWORD=... imap-list"),
         {}},
        {"demo.py started a server for a second argument",
         python,
         {Tool("demo.py"), QStringLiteral("/bin/true"), QStringLiteral("more")},
         true,
         2,
         "err",
         pyUsage,
         {}},
    };
    // A failing row does not stop the loop, since Check uses EXPECT, so every row is reported.
    for (const ArgumentRow& row : rows)
        Check(standIns, row);
}

TEST(ToolArguments, HelpGoesToStdoutWithExitZeroAndNothingElseHappens) {
    StandIns standIns;
    const QString imapList = QStringLiteral(IMAP_LIST_PATH);
    const QString usage = QStringLiteral("usage: IMAP_PASSWORD=... imap-list");
    const QList<ArgumentRow> rows{
        {"demo.py took --help for the program and started a server",
         QStringLiteral("/usr/bin/python3"),
         {Tool("demo.py"), QStringLiteral("--help")},
         true,
         0,
         "out",
         QStringLiteral("usage: tools/demo.py"),
         {}},
        {"imap-list printed asked-for help on stderr with exit 2",
         imapList,
         {QStringLiteral("--help")},
         false,
         0,
         "out",
         usage,
         {}},
        {"imap-list took -h among a listing's arguments for an error",
         imapList,
         {QStringLiteral("127.0.0.1"), QStringLiteral("143"), QStringLiteral("demo"), QStringLiteral("-h")},
         false,
         0,
         "out",
         usage,
         {}},
        {"run.sh built something when asked for help",
         QStringLiteral("bash"),
         {Tool("run.sh"), QStringLiteral("--demo"), QStringLiteral("--help")},
         false,
         0,
         "out",
         QStringLiteral("Usage: tools/run.sh"),
         {}},
    };
    for (const ArgumentRow& row : rows)
        Check(standIns, row);
    // A wrong argument still goes to stderr with exit code 2.
    Check(standIns, {"imap-list took a bad port for help",
                     imapList,
                     {QStringLiteral("127.0.0.1"), QStringLiteral("port"), QStringLiteral("demo"),
                      QStringLiteral("INBOX")},
                     false,
                     2,
                     "err",
                     usage,
                     {}});
}
