/*
 * Tests how desktop entries become a program and its arguments, how default applications are
 * chosen from mimeapps.list files across the XDG folders, and how DesktopLauncher starts them. Two
 * parameterised suites give Exec lines and whole entry texts to DesktopEntry::Parse and Command.
 * The PrivateDesktop fixture points every XDG variable at a temporary root, writes shell recorders
 * whose arguments or environment end up in out/<name>, and puts the environment back in TearDown.
 * Each launcher test then calls DefaultApplications or DesktopLauncher and reads what the started
 * program recorded, waiting for its file to appear.
 */
#include "platform/DefaultApplications.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopLauncher.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// One Exec value, the files handed to Command, and the argument list Command should give back.
struct ExecCase {
    const char* name;
    const char* exec;
    QStringList files;
    QStringList expected; // empty: the entry is refused
};

class ExecExpansion : public ::testing::TestWithParam<ExecCase> {};

// Wraps the Exec value in a minimal entry with Name=Post, Icon=post-icon and the path
// /apps/post.desktop, so the %c, %i and %k codes expand to known text.
TEST_P(ExecExpansion, GivesProgramAndArgumentsWithoutAShell) {
    const ExecCase& c = GetParam();
    const QByteArray text =
        QByteArray("[Desktop Entry]\nType=Application\nName=Post\nIcon=post-icon\nExec=") + c.exec + "\n";
    const std::optional<DesktopEntry> entry = DesktopEntry::Parse(text, QStringLiteral("/apps/post.desktop"));
    // An empty expected list means Parse must refuse the entry, so Command is never called for
    // those cases.
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(entry.has_value());
        return;
    }
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Command(c.files), c.expected);
}

// A path with spaces, a semicolon, $( ) and backticks. It must come back as one unchanged
// argument, which shows that no shell splitting or substitution takes place.
const QString nasty = QStringLiteral("/tmp/a b;rm -rf ~ $(x) `y`.eml");

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecExpansion,
    ::testing::Values(
        ExecCase{"UrlCodeWithoutUrlIsDropped", "mailer %u", {}, {"mailer"}},
        ExecCase{"FileStaysOneArgument", "viewer --open %f", {nasty}, {"viewer", "--open", nasty}},
        ExecCase{"FileAsUrl", "viewer %U", {"/tmp/m 1.eml"}, {"viewer", "file:///tmp/m%201.eml"}},
        ExecCase{"QuotedProgramWithSpaces",
                 "\"/opt/My Mail/bin/mail\" --compose %F",
                 {"/x"},
                 {"/opt/My Mail/bin/mail", "--compose", "/x"}},
        ExecCase{"EscapesInsideQuotes",
                 R"(tool "say \"hi\" \$HOME \`id\` \\\\")",
                 {},
                 {"tool", R"(say "hi" $HOME `id` \)"}},
        ExecCase{"CodesInsideAnArgument",
                 "viewer --file=%f 100%% %c",
                 {"/m"},
                 {"viewer", "--file=/m", "100%", "Post"}},
        ExecCase{
            "IconNameAndEntryPath", "app %i %k", {}, {"app", "--icon", "post-icon", "/apps/post.desktop"}},
        ExecCase{"DeprecatedCodesRemoved", "app %d %m %v", {}, {"app"}},
        ExecCase{"FileAppendedWhenNoCodeTakesIt", "app --new", {"/m"}, {"app", "--new", "/m"}},
        ExecCase{"UnterminatedQuoteRefused", "app \"open", {}, {}},
        ExecCase{"EmptyExecRefused", "   ", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry's full text and whether Parse should accept it.
struct EntryCase {
    const char* name;
    const char* text;
    bool usable;
};

class EntryAcceptance : public ::testing::TestWithParam<EntryCase> {};

// Only keys in the [Desktop Entry] group count. An Exec under an action group, Hidden=true, a type
// other than Application, or a TryExec program that cannot be found each make Parse return
// nothing.
TEST_P(EntryAcceptance, OnlyVisibleApplicationsWithACommand) {
    EXPECT_EQ(DesktopEntry::Parse(GetParam().text, QStringLiteral("/e.desktop")).has_value(),
              GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryAcceptance,
    ::testing::Values(
        EntryCase{"PlainApplication", "[Desktop Entry]\nType=Application\nExec=true\n", true},
        EntryCase{"HiddenEntry", "[Desktop Entry]\nType=Application\nExec=true\nHidden=true\n", false},
        EntryCase{"LinkNotApplication", "[Desktop Entry]\nType=Link\nExec=true\n", false},
        EntryCase{"NoExec", "[Desktop Entry]\nType=Application\n", false},
        EntryCase{"ExecOnlyInAnActionGroup",
                  "[Desktop Entry]\nType=Application\n[Desktop Action new]\nExec=true\n", false},
        EntryCase{"TryExecNotInstalled",
                  "[Desktop Entry]\nType=Application\nExec=true\nTryExec=no-such-program-here\n", false},
        EntryCase{"NotADesktopEntry", "just some text\nExec=true\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A private desktop: XDG config and data folders of the test's own, with applications that
// record how they were started.
class PrivateDesktop : public ::testing::Test {
protected:
    // Saves every variable the tests change, including PATH and the two VANTLER variables that
    // single tests set, so that TearDown can restore them. The XDG folders are redirected before
    // any lookup happens.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        saved = {{"XDG_CONFIG_HOME", qgetenv("XDG_CONFIG_HOME")},
                 {"XDG_CONFIG_DIRS", qgetenv("XDG_CONFIG_DIRS")},
                 {"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")},
                 {"XDG_DATA_DIRS", qgetenv("XDG_DATA_DIRS")},
                 {"XDG_CURRENT_DESKTOP", qgetenv("XDG_CURRENT_DESKTOP")},
                 {"VANTLER_PASSWORD_KEY", qgetenv("VANTLER_PASSWORD_KEY")},
                 {"VANTLER_CHILD_MARK", qgetenv("VANTLER_CHILD_MARK")},
                 {"PATH", qgetenv("PATH")}};
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("etc").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", path("share").toUtf8());
        // The choice test expects config/test-mimeapps.list, named after the first desktop name
        // lowercased, to rank above config/mimeapps.list.
        qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
        for (const char* d : {"config", "etc", "data/applications", "share/applications", "bin", "out"})
            QDir().mkpath(path(d));
        // The MIME database is found through the data folders too.
        QFile::link(QStringLiteral("/usr/share/mime"), path("share/mime"));
    }
    // Removes any starter a test installed. Each saved variable is restored; one that was unset
    // before (a null value) is unset again, not set to empty.
    void TearDown() override {
        DesktopLauncher::SetStarterForTests({});
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString path(const QString& rel) const { return root.filePath(rel); }
    // Creates the parent folders first, so nested paths such as
    // share/applications/vendor/mail.desktop can be written in one call.
    void write(const QString& rel, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path(rel)).path());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A program bin/<name> that writes its arguments, one a line, to out/<name> (needing no PATH).
    void recorder(const QString& name) {
        // The script writes to a .tmp file and then moves it into place, so output() never reads a
        // half-written file. /bin/mv is given in full because some tests narrow PATH to bin.
        const QString program = path("bin/" + name);
        write("bin/" + name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                 path("out/" + name).toUtf8() + ".tmp\"\n/bin/mv \"" +
                                 path("out/" + name).toUtf8() + ".tmp\" \"" + path("out/" + name).toUtf8() +
                                 "\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // An application whose program is a recorder.
    void app(const QString& rel, const QString& name, const QByteArray& extra = {}) {
        recorder(name);
        write(rel, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=\"" +
                       path("bin/" + name).toUtf8() + "\" %u\n" + extra);
    }
    // Turns each chosen entry path into its file name minus the last suffix; for example,
    // .../vendor/mail.desktop becomes "mail".
    QStringList chosen(const QString& type) {
        QStringList names;
        for (const QString& p : DefaultApplications::For({type}))
            names << QFileInfo(p).completeBaseName();
        return names;
    }
    // Waits up to 10000 ms for the recorder's file. Gives nullopt if the file never appears or
    // cannot be opened.
    std::optional<QStringList> output(const QString& name) {
        QFile f(path("out/" + name));
        if (!WaitUntil([&] { return f.exists(); }, 10000) || !f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Every recorded line ends in a newline, so the split leaves one empty last element,
        // removed here. A program started with no arguments therefore yields an empty list.
        lines.removeLast();
        return lines;
    }

    QTemporaryDir root;
    // Variable names paired with their values from before SetUp; a value is null when the variable
    // was unset.
    std::vector<std::pair<const char*, QByteArray>> saved;
};

TEST_F(PrivateDesktop, ChoiceFollowsListPrecedenceRemovalsAndDeclaredTypes) {
    app("share/applications/sysmail.desktop", "sysmail", "MimeType=x-scheme-handler/mailto;text/x-test;\n");
    app("share/applications/vendor/mail.desktop", "vendormail");
    app("data/applications/usermail.desktop", "usermail");
    app("data/applications/desktopmail.desktop", "desktopmail");
    app("share/applications/hidden.desktop", "hidden", "Hidden=true\n");
    // The less important lists name other defaults; the desktop's own list wins over the general one.
    write("share/applications/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/mailto=sysmail.desktop\n");
    write("config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/mailto=missing.desktop;hidden.desktop;usermail.desktop\n"
          "[Added Associations]\ntext/x-test=vendor-mail.desktop;\n"
          "[Removed Associations]\ntext/x-test=sysmail.desktop\n");
    write("config/test-mimeapps.list",
          "[Default Applications]\nx-scheme-handler/mailto=desktopmail.desktop\n");

    // Trace: desktopmail comes from the desktop-specific list. Next is usermail from
    // config/mimeapps.list, after missing.desktop (no file) and hidden.desktop (Hidden=true) are
    // skipped. Last is sysmail from the lower-ranked share list.
    EXPECT_EQ(chosen("x-scheme-handler/mailto"), (QStringList{"desktopmail", "usermail", "sysmail"}));
    // No default: the added association, and the declaring application was removed.
    EXPECT_EQ(chosen("text/x-test"), QStringList{"mail"});
    EXPECT_TRUE(chosen("text/x-nobody").isEmpty());
    // The ID vendor-mail.desktop resolves to applications/vendor/mail.desktop: the subfolder name
    // and the file name are joined by a dash.
    EXPECT_EQ(QFileInfo(DefaultApplications::FindEntry("vendor-mail.desktop")).fileName(), "mail.desktop");
}

TEST_F(PrivateDesktop, MailProgramStartsWithoutALink) {
    app("data/applications/mailer.desktop", "mailer");
    write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mailer.desktop\n");
    // The mailer's entry passes %u, and no link is given, so the recorder must see no arguments at
    // all.
    ASSERT_TRUE(DesktopLauncher::LaunchDefaultMailProgram());
    const std::optional<QStringList> args = output("mailer");
    ASSERT_TRUE(args.has_value());
    EXPECT_TRUE(args->isEmpty()) << args->join('|').toStdString();
}

TEST_F(PrivateDesktop, StartedProgramsAreNotGivenThePasswordKey) {
    // Both variables are set before launching. Children must still inherit the mark, so the key is
    // removed on its own rather than the whole environment being cleared.
    qputenv("VANTLER_PASSWORD_KEY", "Secret Key 12345");
    qputenv("VANTLER_CHILD_MARK", "passed on");
    // A mail program and a message reader that each write their environment to out/<name>.
    for (const QString& name : {QStringLiteral("mailer"), QStringLiteral("reader")}) {
        const QString out = path("out/" + name);
        // Each program dumps its whole environment with env, using the same tmp-then-move step as
        // the recorders.
        write("bin/" + name, "#!/bin/sh\nenv > \"" + out.toUtf8() + ".tmp\"\nmv \"" + out.toUtf8() +
                                 ".tmp\" \"" + out.toUtf8() + "\"\n");
        QFile::setPermissions(path("bin/" + name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write("data/applications/" + name + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=\"" +
                  path("bin/" + name).toUtf8() + "\" %f\n");
    }
    write("config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/mailto=mailer.desktop\ntext/plain=reader.desktop\n");
    write("Message_1.txt", "From: a@example.org\r\n\r\nbody\r\n");
    ASSERT_TRUE(DesktopLauncher::LaunchDefaultMailProgram());
    // Both start paths are covered: the mailto default and opening a text file by its type.
    ASSERT_TRUE(DesktopLauncher::OpenFile(path("Message_1.txt")));
    for (const QString& name : {QStringLiteral("mailer"), QStringLiteral("reader")}) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<QStringList> environment = output(name);
        ASSERT_TRUE(environment.has_value());
        EXPECT_TRUE(environment->contains("VANTLER_CHILD_MARK=passed on"));
        EXPECT_FALSE(environment->join('\n').contains("VANTLER_PASSWORD_KEY"));
        EXPECT_FALSE(environment->join('\n').contains("Secret Key 12345"));
    }
}

TEST_F(PrivateDesktop, FileOpensWithTheHandlerOfItsTypeOrAParentType) {
    app("data/applications/textview.desktop", "textview");
    write("config/mimeapps.list", "[Default Applications]\ntext/plain=textview.desktop\n");
    // A message file is a kind of text: with no mail reader the text viewer opens it.
    const QString file = path("Message_42 $(touch x);.eml");
    write(QFileInfo(file).fileName(), "From: a@example.org\r\nSubject: hi\r\n\r\nbody\r\n");
    ASSERT_TRUE(DesktopLauncher::OpenFile(file));
    const std::optional<QStringList> args = output("textview");
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_FALSE(QFile::exists(path("x")));
}

struct TerminalCase {
    const char* name;
    bool emulator;       // an x-terminal-emulator in PATH
    QByteArray list;     // the user's mimeapps.list
    const char* started; // the program that receives the message; nullptr: none
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the private-desktop fixture with a case parameter, so each terminal case gets fresh
// folders and a restored environment.
class TerminalPrograms : public PrivateDesktop, public ::testing::WithParamInterface<TerminalCase> {};

// A program that needs a terminal (an editor in a terminal, like vim.desktop) shows nothing
// without one: it starts inside the desktop's terminal emulator, or the next candidate is taken.
TEST_P(TerminalPrograms, StartOnlyInsideTheTerminalEmulator) {
    const TerminalCase& c = GetParam();
    // PATH holds only the test's own programs.
    qputenv("PATH", QFile::encodeName(path("bin")));
    recorder("vim");
    write("share/applications/vim.desktop", "[Desktop Entry]\nType=Application\nName=Vim\nExec=vim %F\n"
                                            "TryExec=vim\nTerminal=true\nMimeType=text/plain;\n");
    app("share/applications/textview.desktop", "textview");
    if (c.emulator)
        recorder("x-terminal-emulator");
    if (!c.list.isEmpty())
        write("config/mimeapps.list", c.list);
    const QString file = path("Message_1.eml");
    write("Message_1.eml", "From: a@example.org\r\nSubject: hi $(id)\r\n\r\nbody\r\n");
    LogCapture log;

    // When no program should start, OpenFile fails, the reason is logged, and the out folder stays
    // empty.
    if (!c.started) {
        EXPECT_FALSE(DesktopLauncher::OpenFile(file));
        EXPECT_TRUE(log.contains("needs a terminal and no x-terminal-emulator was found"));
        EXPECT_TRUE(QDir(path("out")).isEmpty());
        return;
    }
    ASSERT_TRUE(DesktopLauncher::OpenFile(file));
    const std::optional<QStringList> args = output(c.started);
    ASSERT_TRUE(args.has_value());
    // Through the emulator the arguments are -e, then vim's full path as looked up in PATH, then
    // the plain file path from %F rather than a URL.
    if (QString(c.started) == "x-terminal-emulator")
        EXPECT_EQ(*args, (QStringList{"-e", path("bin/vim"), file}));
    else
        EXPECT_EQ(*args, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    // The first candidate that could start is the only one started.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files), QStringList{c.started});
}

// In the last case, the message/rfc822 default textview wins even though the text/plain default
// vim could run in the emulator: the file's own type is tried before its parent type.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalPrograms,
    ::testing::Values(
        TerminalCase{"OnlyATerminalProgramRunsInTheEmulator", true, {}, "x-terminal-emulator"},
        TerminalCase{"OnlyATerminalProgramAndNoEmulatorStartsNothing", false, {}, nullptr},
        TerminalCase{"TheDefaultTerminalProgramRunsInTheEmulator", true,
                     "[Default Applications]\ntext/plain=vim.desktop;textview.desktop\n",
                     "x-terminal-emulator"},
        TerminalCase{"WithoutAnEmulatorTheNextCandidateOpensIt", false,
                     "[Default Applications]\ntext/plain=vim.desktop;textview.desktop\n", "textview"},
        TerminalCase{"AMessageReaderComesFirstWhateverTheEmulator", true,
                     "[Default Applications]\nmessage/rfc822=textview.desktop\ntext/plain=vim.desktop\n",
                     "textview"}),
    [](const auto& info) { return std::string(info.param.name); });

// A counting starter takes the place of real process starts, so the final check shows no start was
// attempted. The cases are no mailto handler, a missing file, and an entry whose Exec program does
// not exist.
TEST_F(PrivateDesktop, NothingStartsWithoutAHandlerOrFile) {
    LogCapture log;
    int started = 0;
    DesktopLauncher::SetStarterForTests([&](const QString&, const QStringList&, const QString&) {
        ++started;
        return true;
    });
    EXPECT_FALSE(DesktopLauncher::LaunchDefaultMailProgram());
    EXPECT_FALSE(DesktopLauncher::OpenFile(path("no-such-file.eml")));
    // A default whose program is gone is passed over.
    write("data/applications/gone.desktop", "[Desktop Entry]\nType=Application\nExec=/no/such/program %u\n");
    write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=gone.desktop\n");
    EXPECT_FALSE(DesktopLauncher::LaunchDefaultMailProgram());
    EXPECT_EQ(started, 0);
    // The refusal for a missing handler names the type it looked up, here x-scheme-handler/mailto.
    EXPECT_TRUE(log.contains("no application for x-scheme-handler/mailto"));
}

} // namespace
