// The property-list file: opening, header lines, saving, binary files through plistutil.
#include "PlistTestTools.h"
#include "platform/PlistConverter.h"
#include "plist/plist.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PlistTestTools;

namespace {

// The header lines the writer gives a file that does not exist yet, ending with the top "<dict>"
// line, so a new file starts with four header lines. Tests also put it in front of a body to build
// input files and expected output.
const QByteArray kNewHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n"
                              "<dict>\n";

// Returns only the permission bits, including the setuid, setgid and sticky bits, so a stat mode
// of 0100600 gives 0600. Returns -1 when stat fails, so a missing file never matches an expected
// mode.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// plistutil itself, run directly, to make and check binary files independently of the store.
bool plistutil(const QString& in, const QString& out, const char* format) {
    // The arguments go to QProcess as a list, never through a shell, so paths with blanks or
    // quotes reach plistutil unchanged.
    QProcess p;
    p.start(QStringLiteral("plistutil"), {QStringLiteral("-i"), in, QStringLiteral("-o"), out,
                                          QStringLiteral("-f"), QString::fromLatin1(format)});
    // Success needs all three checks: the process finishes within 60 seconds, it exits 0, and it
    // leaves a non-empty output. A program can exit 0 and write nothing, as the /bin/true cases
    // further down show.
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFileInfo(out).size() > 0;
}

// The settings written by the writer in the golden file, built through the public operations.
void buildGoldenTree(plistDict& root) {
    // The golden fixture is compared byte for byte with what the writer makes from this tree. The
    // order of these calls is therefore the order of the keys in that file, and no call may be
    // moved or dropped.
    root.SetInteger(QStringLiteral("Version"), 3);
    root.SetString(QStringLiteral("Name"), QStringLiteral("Vantler & <friends>"));
    // The getters here add their key to the tree, as the first test shows for getters given a
    // default. They count as entries of the golden file like the setters do.
    root.GetString(QStringLiteral("Empty"));
    root.SetReal(QStringLiteral("Ratio"), 2.5);
    root.GetInteger(QStringLiteral("Negative"), -7);
    root.GetBoolean(QStringLiteral("Enabled"));
    root.SetBoolean(QStringLiteral("Hidden"), false);
    // The date is given in UTC so the written value does not depend on the machine's time zone.
    root.SetDate(QStringLiteral("Created"), QDateTime(QDate(2007, 3, 5), QTime(9, 4, 3), Qt::UTC));
    root.SetData(QStringLiteral("Blob"), QStringLiteral("AAECAw=="));
    root.SetString(QStringLiteral("Lines"), QStringLiteral("first\nsecond"));
    // A key with markup characters checks that keys are escaped like values.
    root.SetString(QStringLiteral("Key <with> & marks"), QStringLiteral("x"));
    // Because Window gets values in the golden file, child() must return a usable dict under that
    // key here.
    auto window = root.child(QStringLiteral("Window"));
    window->SetInteger(QStringLiteral("Top"), 40);
    window->SetInteger(QStringLiteral("Left"), 20);
    // AddChild and AddArray with nothing added below them give an empty dict and an empty array in
    // the file.
    root.AddChild(QStringLiteral("Nothing"));
    root.AddArray(QStringLiteral("None"));
    root.AddArray(QStringLiteral("Accounts"));
    // Items of the array are reached through index() in the order AppendDict added them, so
    // index(0) is the first dict and index(1) the second.
    auto accounts = root.child(QStringLiteral("Accounts"));
    accounts->AppendDict();
    accounts->index(0)->SetString(QStringLiteral("Email"), QStringLiteral("a@example.org"));
    accounts->index(0)->SetInteger(QStringLiteral("Port"), 143);
    accounts->AppendDict();
    accounts->index(1)->SetString(QStringLiteral("Email"), QStringLiteral("b@example.org"));
    accounts->index(1)->SetBoolean(QStringLiteral("Sticky"), false);
    accounts->index(1)->AddArray(QStringLiteral("Folders"));
    accounts->index(1)->child(QStringLiteral("Folders"))->AppendString(QStringLiteral("INBOX"));
    accounts->index(1)->child(QStringLiteral("Folders"))->AppendString(QStringLiteral("Sent"));
    // Each kind of array item appears once, in this order. The list-editing test below removes
    // item "2", the boolean, from this array.
    root.AddArray(QStringLiteral("Mixed"));
    auto mixed = root.child(QStringLiteral("Mixed"));
    mixed->AppendString(QStringLiteral("a"));
    mixed->AppendInteger(1);
    mixed->AppendBoolean(true);
    mixed->AppendDict();
    mixed->AppendArray();
}

// Each test gets its own temporary folder, removed with the QTemporaryDir, and a log capture.
// TearDown sets the converter program back to empty, which later saves show to mean plistutil
// itself, so a test that swaps in a failing program cannot affect the next one.
class PlistFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { PlistConverter::SetProgram(QString()); }

    QString path(const QString& name) const { return dir.filePath(name); }
    // The target is removed first because QFile::copy does not overwrite an existing file. The
    // copy is then given owner read and write, so it can be saved over even when the fixture
    // itself is read-only.
    QString copyFixture(const QString& fixture, const QString& name) const {
        const QString p = path(name);
        QFile::remove(p);
        EXPECT_TRUE(QFile::copy(Fixture(fixture), p));
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return p;
    }
    // A binary property list made by plistutil from an XML fixture.
    QString binaryFixture(const QString& fixture, const QString& name) const {
        // The conversion uses the helper above, which runs plistutil directly, so it stays
        // independent of any program a test has set on PlistConverter.
        const QString p = path(name);
        EXPECT_TRUE(plistutil(Fixture(fixture), p, "bin"));
        // "bplist" is the signature a binary property list starts with. Checking it confirms
        // plistutil made a binary file and not XML.
        EXPECT_TRUE(ReadFile(p).startsWith("bplist"));
        return p;
    }
    // Loads a file and renders its tree as text, so two files can be compared by content even when
    // their layout differs.
    QString treeOf(const QString& xmlFile) const {
        plist f(xmlFile);
        EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
        return TreeText(*f.root);
    }

    LogCapture log;
    QTemporaryDir dir;
};

} // namespace

// A missing file sets the error but still gives a usable, empty root. The root is named "root",
// points back to its plist, and has the four new-file header lines ready, so a first start can
// fill defaults and save.
TEST_F(PlistFile, FirstStartFillsDefaultsAndWritesTheExactNewFile) {
    const QString p = path(QStringLiteral("Vantler Voorkeuren.plist"));
    plist f(p);
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.errorMessage, p + QStringLiteral(" does not exist"));
    EXPECT_EQ(f.root->name, QStringLiteral("root"));
    EXPECT_EQ(f.root->count(), 0);
    EXPECT_EQ(f.root->RootClass(), &f);
    EXPECT_EQ(f.Headers().size(), 4);
    EXPECT_FALSE(QFile::exists(p)) << "nothing is created before the first save";

    // A getter given a default stores that default. That is why Boxname, Port and Sticky are in
    // the saved file, in the order they were asked for.
    EXPECT_EQ(f.root->GetString(QStringLiteral("Boxname"), QStringLiteral("INBOX")), QStringLiteral("INBOX"));
    EXPECT_EQ(f.root->GetInteger(QStringLiteral("Port"), 143), 143);
    EXPECT_TRUE(f.root->GetBoolean(QStringLiteral("Sticky"), true));
    f.root->AddArray(QStringLiteral("Accounts"));
    f.root->child(QStringLiteral("Accounts"))->AppendDict();
    f.root->child(QStringLiteral("Accounts"))
        ->index(0)
        ->SetString(QStringLiteral("Email"), QStringLiteral("a@b"));
    // Sticky already holds a boolean, so writing an integer to it is refused: the error is set and
    // the file below still shows true.
    f.root->SetInteger(QStringLiteral("Sticky"), 1); // leaves an error behind
    ASSERT_TRUE(f.error);

    // Save succeeds although the error is set, because the error comes from a refused setter and
    // not from reading the file.
    EXPECT_TRUE(f.Save());
    EXPECT_FALSE(f.error) << "a successful save clears the error";
    EXPECT_EQ(f.errorMessage, QString());
    EXPECT_EQ(ReadFile(p), kNewHeader + "\t<key>Boxname</key>\n\t<string>INBOX</string>\n"
                                        "\t<key>Port</key>\n\t<integer>143</integer>\n"
                                        "\t<key>Sticky</key>\n\t<true/>\n"
                                        "\t<key>Accounts</key>\n\t<array>\n\t\t<dict>\n"
                                        "\t\t\t<key>Email</key>\n\t\t\t<string>a@b</string>\n"
                                        "\t\t</dict>\n\t</array>\n"
                                        "</dict>\n</plist>\n");
    EXPECT_EQ(modeOf(p), 0600) << "the settings file holds the enciphered passwords";
    // Hidden entries are listed too, so a temporary file left by the save, hidden or not, would
    // make this list longer.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Vantler Voorkeuren.plist")});
}

// The writer's output must equal the fixture, and reading the fixture and saving it again must
// give the same bytes. Writing is therefore a fixed point of reading and saving.
TEST_F(PlistFile, TheGoldenFileIsWhatTheWriterWritesAndReadsBackByteForByte) {
    const QByteArray golden = ReadFile(Fixture(QStringLiteral("golden.plist")));
    ASSERT_FALSE(golden.isEmpty());

    const QString made = path(QStringLiteral("made.plist"));
    plist fresh(made);
    buildGoldenTree(*fresh.root);
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(ReadFile(made), golden);

    const QString copy = copyFixture(QStringLiteral("golden.plist"), QStringLiteral("copy.plist"));
    plist read(copy);
    EXPECT_FALSE(read.error) << read.errorMessage.toStdString();
    // The tree read from the fixture must equal the tree built through the setters, so nothing is
    // lost or changed in the read.
    EXPECT_EQ(TreeText(*read.root), TreeText(*fresh.root));
    EXPECT_EQ(read.root->GetString(QStringLiteral("Lines")), QStringLiteral("first\nsecond"));
    ASSERT_TRUE(read.Save());
    EXPECT_EQ(ReadFile(copy), golden);
}

// Converting the writer's golden file to binary and back to XML with plistutil must keep every
// entry. This shows plistutil accepts the writer's XML.
TEST_F(PlistFile, PlistutilAcceptsWhatTheWriterWrites) {
    const QString bin = path(QStringLiteral("golden.bin"));
    const QString xml = path(QStringLiteral("golden.xml"));
    ASSERT_TRUE(plistutil(Fixture(QStringLiteral("golden.plist")), bin, "bin"));
    ASSERT_TRUE(plistutil(bin, xml, "xml"));
    EXPECT_EQ(treeOf(xml), treeOf(copyFixture(QStringLiteral("golden.plist"), QStringLiteral("g.plist"))));
}

// The fixture was laid out by plistutil, not by this writer. Its values must read as written, and
// a save must keep both its tree and its header.
TEST_F(PlistFile, AFileWrittenByPlistutilReadsRight) {
    const QString p = copyFixture(QStringLiteral("plistutil-made.plist"), QStringLiteral("made.plist"));
    plist f(p);
    ASSERT_FALSE(f.error) << f.errorMessage.toStdString();
    auto& r = *f.root;
    EXPECT_EQ(r.GetString(QStringLiteral("Name & Co")), QStringLiteral("Tom & Jerry <tj@example.org>"));
    EXPECT_EQ(r.GetString(QStringLiteral("Note")), QStringLiteral("line one\nline two"));
    EXPECT_EQ(
        r.GetData(QStringLiteral("Blob")),
        QStringLiteral(
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
            "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn8="));
    EXPECT_EQ(r.GetDouble(QStringLiteral("Ratio")), 0.1);
    EXPECT_EQ(r.GetDate(QStringLiteral("Created")), QDateTime(QDate(2007, 3, 5), QTime(9, 4, 3), Qt::UTC));
    EXPECT_EQ(r.child(QStringLiteral("Empty"))->count(), 0);
    auto accounts = r.child(QStringLiteral("Accounts"));
    ASSERT_EQ(accounts->count(), 2);
    EXPECT_EQ(accounts->index(0)->GetInteger(QStringLiteral("Port")), 993);
    // The file holds true for UNSeen, and the getter returns it over the default false. A default
    // only fills a missing key.
    EXPECT_TRUE(accounts->index(0)->GetBoolean(QStringLiteral("UNSeen"), false));
    EXPECT_EQ(accounts->index(1)->GetString(QStringLiteral("Email")), QStringLiteral("b@example.org"));
    // Reading keys that exist leaves no error behind.
    EXPECT_FALSE(f.error);
    EXPECT_EQ(f.Headers().last(), QStringLiteral("<dict>"));

    // After the save only the tree is compared, not the bytes, since the body is written again in
    // the writer's own layout. The header bytes are checked against a leading slice of the
    // original file.
    const QString before = TreeText(r);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(treeOf(p), before);
    EXPECT_TRUE(ReadFile(p).startsWith(ReadFile(Fixture(QStringLiteral("plistutil-made.plist"))).left(160)))
        << "its header lines are kept";
}

// Same check for a file laid out by Python's plistlib.
TEST_F(PlistFile, AFileWrittenByPythonsPlistlibReadsRight) {
    const QString p = copyFixture(QStringLiteral("plistlib-made.plist"), QStringLiteral("py.plist"));
    plist f(p);
    ASSERT_FALSE(f.error) << f.errorMessage.toStdString();
    auto& r = *f.root;
    EXPECT_EQ(r.GetString(QStringLiteral("Note")), QStringLiteral("line one\nline two\n\tindented"))
        << "text over several lines keeps its line breaks and leading tabs";
    // Only the length of the data text is compared, so a value spread over several lines must come
    // back without its layout breaks or padding lost.
    EXPECT_EQ(r.GetData(QStringLiteral("Blob")).size(), 136);
    EXPECT_EQ(r.GetDouble(QStringLiteral("Big")), 1099511627776.0);
    EXPECT_EQ(r.child(QStringLiteral("NoList"))->count(), 0);
    EXPECT_EQ(r.child(QStringLiteral("Accounts"))->index(1)->GetInteger(QStringLiteral("Port")), 143);
    EXPECT_FALSE(f.error);

    const QString before = TreeText(r);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(treeOf(p), before);
}

// Header lines are every line up to and including the first line that is exactly "<dict>". The
// indented "  <dict>" is therefore still a header, which gives six: the declaration, the comment,
// the doctype, the plist line, "  <dict>" and "<dict>".
TEST_F(PlistFile, HeaderLinesUpToTheExactDictLineAreKept) {
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- settings of Vantler -->\n"
        "<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\">\n"
        "<plist version=\"0.9\">\n"
        "  <dict>\n"
        "<dict>\n"
        "\t<key>A</key>\n\t<string>x</string>\n"
        "</dict>\n</plist>\n";
    const QString p = path(QStringLiteral("h.plist"));
    ASSERT_TRUE(WriteFile(p, text));
    plist f(p);
    EXPECT_FALSE(f.error);
    EXPECT_EQ(f.Headers().size(), 6);
    EXPECT_EQ(f.root->GetString(QStringLiteral("A")), QStringLiteral("x"));
    // The body is already in the writer's tab layout, so saving must give back the input byte for
    // byte, its unusual header included.
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(ReadFile(p), text);
}

TEST_F(PlistFile, AFileThatCouldNotBeReadIsNeverWrittenOver) {
    // One row per way a file can fail to read: the input bytes, the expected message, and whether
    // the file was taken as binary.
    struct Row {
        const char* fault;
        QByteArray text;
        QString message; // %1 is the file's path
        bool binary;
    };
    // The rows cover a missing exact "<dict>" line, a top-level array, plain text, a truncated
    // file, a damaged binary, several encoding faults, and a binary signature behind byte-order
    // marks. That last case is read as text in UTF-8, not as binary, so isBinary stays false.
    const std::vector<Row> rows = {
        {"no exact dict line",
         "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n  <dict>\n  </dict>\n</plist>\n",
         "Not a plist file", false},
        {"a top-level array",
         "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<array>\n\t<dict>\n\t</dict>\n</array>\n",
         "Not a plist file", false},
        {"some other text", "Dear user,\nthese are not settings.\n", "Not a plist file", false},
        {"ends before the top dict closes", kNewHeader + "\t<key>Accounts</key>\n\t<array>\n\t\t<dict>\n",
         "Not a complete plist file: %1", false},
        {"a damaged binary file", QByteArray("bplist00") + QByteArray(40, '\x7f'), "Not a plist file", true},
        {"an unknown encoding",
         "<?xml version=\"1.0\" encoding=\"x-no-such-charset\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>A</key>\n\t<string>x</string>\n</dict>\n</plist>\n",
         "Could not read %1 as x-no-such-charset", false},
        {"bytes not valid in the declared encoding",
         "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>A</key>\n\t<string>caf\xe9</string>\n</dict>\n</plist>\n",
         "Could not read %1 as US-ASCII", false},
        {"Latin-1 bytes in a file that names no encoding",
         "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>caf\xe9</string>\n</dict>\n</plist>\n",
         "Could not read %1 as UTF-8", false},
        {"UTF-16 named by a declaration in ASCII",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n",
         "Could not read %1 as UTF-16", false},
        {"a binary signature behind byte-order marks",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "bplist00<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n",
         "Could not read %1 as UTF-8", false},
        {"an encoding name with a line break in it",
         "<?xml version=\"1.0\" encoding=\"a\nb\"?>\n<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n",
         "Could not read %1 as its declared encoding", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fault);
        // The fault text doubles as the file name, so each row writes and checks its own file.
        const QString p = path(QString::fromLatin1(r.fault));
        ASSERT_TRUE(WriteFile(p, r.text));
        // The log is cleared so the check for "plist error: " below can only match this row's
        // load.
        log.clear();
        plist f(p);
        EXPECT_TRUE(f.error);
        EXPECT_EQ(f.errorMessage, QString(r.message).replace(QLatin1String("%1"), p));
        // Unlike a missing or empty file, a file that exists but could not be read must never be
        // written over, so CanSave is false.
        EXPECT_FALSE(f.CanSave());
        EXPECT_EQ(f.isBinary, r.binary);
        EXPECT_TRUE(log.contains(QStringLiteral("plist error: ")));
        // The tree is changed first, so the refusal below holds even when there is new content to
        // write.
        f.root->SetString(QStringLiteral("New"), QStringLiteral("value"));
        EXPECT_FALSE(f.Save());
        EXPECT_TRUE(f.error);
        // The refused save replaces the read error with its own message, and leaves the file on
        // disk untouched.
        EXPECT_EQ(f.errorMessage, QStringLiteral("Not saved: ") + p + QStringLiteral(" could not be read"));
        EXPECT_EQ(ReadFile(p), r.text) << "the file stays as it was";
    }
}

// With no exact "<dict>" line every line, the last one without a line break included, is kept as a
// header. The root stays bare: no name, and no link back to its plist.
TEST_F(PlistFile, WithoutADictLineEveryLineIsAHeaderAndTheRootIsBare) {
    const QString p = path(QStringLiteral("n.plist"));
    ASSERT_TRUE(WriteFile(p, "one\n  <dict>\nthree"));
    plist f(p);
    EXPECT_EQ(f.errorMessage, QStringLiteral("Not a plist file"));
    EXPECT_EQ(f.Headers(), (QStringList{"one", "  <dict>", "three"}));
    EXPECT_EQ(f.root->RootClass(), nullptr);
    EXPECT_EQ(f.root->name, QString());
}

// An empty file fails to read like the text rows above, but CanSave is true because there is
// nothing in it to lose. The save writes a fresh file with the new-file header.
TEST_F(PlistFile, AnEmptyFileIsNotAPlistButHoldsNothingToLose) {
    const QString p = path(QStringLiteral("empty.plist"));
    ASSERT_TRUE(WriteFile(p, ""));
    plist f(p);
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.errorMessage, QStringLiteral("Not a plist file"));
    EXPECT_TRUE(f.CanSave());
    f.root->GetInteger(QStringLiteral("Port"), 143);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(ReadFile(p), kNewHeader + "\t<key>Port</key>\n\t<integer>143</integer>\n</dict>\n</plist>\n");
}

// "<dict/>" is taken as an empty top dict. The save writes an opening and closing dict and keeps
// the file's own declaration and plist lines, without adding the doctype of a new file.
TEST_F(PlistFile, AnEmptyTopDictWrittenAsDictSlashReadsAndSaves) {
    const QString xml = path(QStringLiteral("e.xml"));
    ASSERT_TRUE(WriteFile(
        xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n"));
    plist f(xml);
    EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
    EXPECT_EQ(f.root->count(), 0);
    f.root->SetString(QStringLiteral("A"), QStringLiteral("b"));
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(ReadFile(xml), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>A</key>\n\t<string>b</string>\n</dict>\n</plist>\n");
}

// A folder in place of the file makes the open fail, and it also makes the save refuse, so the
// folder is left in place.
TEST_F(PlistFile, AFileThatCannotBeOpenedIsReportedAndKept) {
    const QString p = path(QStringLiteral("folder.plist"));
    ASSERT_TRUE(QDir().mkdir(p)); // exists, but no file can be read from it (not even by root)
    plist f(p);
    EXPECT_EQ(f.errorMessage, QStringLiteral("Could not open file for reading: ") + p);
    EXPECT_FALSE(f.Save());
    EXPECT_TRUE(QFileInfo(p).isDir());
}

// The second path is read only when the first does not exist. The save always goes to the first
// path and leaves the fallback's bytes as they were.
TEST_F(PlistFile, TheFallbackIsReadAndLeftAlone) {
    const QString fallback = copyFixture(QStringLiteral("golden.plist"), QStringLiteral("defaults.plist"));
    const QString p = path(QStringLiteral("mine.plist"));
    plist f(p, fallback);
    EXPECT_FALSE(f.error);
    EXPECT_EQ(f.root->GetInteger(QStringLiteral("Version")), 3);
    f.root->SetInteger(QStringLiteral("Version"), 4);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(ReadFile(fallback), ReadFile(Fixture(QStringLiteral("golden.plist"))));
    plist again(p);
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("Version")), 4);

    // When neither file exists, the message names the fallback, the last path tried.
    plist none(path(QStringLiteral("a.plist")), path(QStringLiteral("b.plist")));
    EXPECT_EQ(none.errorMessage, path(QStringLiteral("b.plist")) + QStringLiteral(" does not exist"));
}

// The XML copy of a binary file holds the enciphered passwords: it is gone once read, and
// after every save, a stale one from an earlier run included.
TEST_F(PlistFile, ABinaryFileRoundTripsWithoutLeavingItsXmlCopy) {
    // The XML copy of a binary file is the file's path followed by " temp". A stale one is written
    // first to show that loading removes it too.
    const QString bin = binaryFixture(QStringLiteral("golden.plist"), QStringLiteral("Settings.plist"));
    const QString copy = bin + QStringLiteral(" temp");
    ASSERT_TRUE(WriteFile(copy, "stale copy of an earlier run"));
    // Mode 0640 differs from the 0600 a new file gets, so the check after the save shows the mode
    // is carried over rather than set anew.
    ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), 0640), 0);

    plist f(bin);
    EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
    EXPECT_TRUE(f.isBinary);
    // SavePath points to the XML copy, not to the binary file.
    EXPECT_EQ(f.SavePath(), copy);
    EXPECT_FALSE(QFile::exists(copy)) << "the copy left after the load";
    EXPECT_EQ(TreeText(*f.root),
              treeOf(copyFixture(QStringLiteral("golden.plist"), QStringLiteral("g.plist"))));

    f.root->SetString(QStringLiteral("Name"), QStringLiteral("changed"));
    f.root->child(QStringLiteral("Accounts"))->AppendDict();
    ASSERT_TRUE(f.Save()) << f.errorMessage.toStdString();
    EXPECT_TRUE(ReadFile(bin).startsWith("bplist"));
    EXPECT_EQ(modeOf(bin), 0640) << "the file keeps its mode";
    EXPECT_FALSE(QFile::exists(copy)) << "the copy left after a save";
    const QString check = path(QStringLiteral("check.xml"));
    // The saved binary is converted back by plistutil itself, so the check does not rely on this
    // code's own reader.
    ASSERT_TRUE(plistutil(bin, check, "xml"));
    plist reread(check);
    EXPECT_EQ(reread.root->GetString(QStringLiteral("Name")), QStringLiteral("changed"));
    EXPECT_EQ(reread.root->child(QStringLiteral("Accounts"))->count(), 3);

    f.root->SetString(QStringLiteral("Name"), QStringLiteral("again"));
    // A second save must again leave no copy behind.
    ASSERT_TRUE(f.Save(true));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(plist(bin).root->GetString(QStringLiteral("Name")), QStringLiteral("again"));
    // Only these three files may remain. Neither the copy nor any other temporary file of a
    // conversion may be left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Settings.plist"), QStringLiteral("check.xml"),
                           QStringLiteral("g.plist")}));
}

// When the fallback is binary, the plist is marked binary and org holds the first path. The save
// therefore writes a binary file there with mode 0600, and the fallback keeps its bytes.
TEST_F(PlistFile, ABinaryFallbackIsReadButTheSaveGoesToTheFile) {
    const QString fallback = binaryFixture(QStringLiteral("golden.plist"), QStringLiteral("defaults.plist"));
    const QByteArray before = ReadFile(fallback);
    const QString p = path(QStringLiteral("mine.plist"));
    plist f(p, fallback);
    ASSERT_FALSE(f.error) << f.errorMessage.toStdString();
    EXPECT_TRUE(f.isBinary);
    EXPECT_EQ(f.org, p);
    f.root->SetInteger(QStringLiteral("Version"), 9);
    ASSERT_TRUE(f.Save(true));
    EXPECT_EQ(ReadFile(fallback), before);
    EXPECT_TRUE(ReadFile(p).startsWith("bplist"));
    EXPECT_EQ(modeOf(p), 0600);
    plist again(p);
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("Version")), 9);
}

// An empty binary dict, made by plistutil from "<dict/>", loads, takes a value, and saves as a
// file that reads back.
TEST_F(PlistFile, AnEmptyBinaryDictReads) {
    const QString xml = path(QStringLiteral("e.xml"));
    ASSERT_TRUE(WriteFile(
        xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n"));
    const QString bin = path(QStringLiteral("e.plist"));
    ASSERT_TRUE(plistutil(xml, bin, "bin"));
    plist f(bin);
    EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
    f.root->SetInteger(QStringLiteral("Port"), 143);
    ASSERT_TRUE(f.Save());
    plist again(bin);
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("Port")), 143);
}

TEST_F(PlistFile, AConverterFailureAtLoadKeepsTheSource) {
    // Three ways the converter can fail: it exits with an error, it exits 0 without writing, or it
    // cannot be started. Each must give the same message and remove the XML copy.
    for (const char* program : {"/bin/false", "/bin/true", "/nonexistent/plistutil"}) {
        SCOPED_TRACE(program);
        // The binary file is made again on each pass by the helper that runs plistutil directly,
        // unaffected by the program set below.
        const QString bin = binaryFixture(QStringLiteral("golden.plist"), QStringLiteral("S.plist"));
        const QByteArray before = ReadFile(bin);
        PlistConverter::SetProgram(QString::fromLatin1(program));
        log.clear();
        plist f(bin);
        EXPECT_TRUE(f.error);
        EXPECT_EQ(f.errorMessage, QStringLiteral("Could not convert ") + bin);
        EXPECT_TRUE(log.contains(QStringLiteral("Could not convert")));
        EXPECT_FALSE(QFile::exists(bin + QStringLiteral(" temp")));
        // The working converter is restored before the save. The refusal therefore comes from the
        // failed load alone, and the binary file keeps its bytes.
        PlistConverter::SetProgram(QString());
        EXPECT_FALSE(f.Save());
        EXPECT_EQ(ReadFile(bin), before);
    }
}

TEST_F(PlistFile, AConverterFailureAtSaveKeepsTheBinaryFileAndTheNewText) {
    const QString bin = binaryFixture(QStringLiteral("golden.plist"), QStringLiteral("S.plist"));
    const QByteArray before = ReadFile(bin);
    plist f(bin);
    ASSERT_FALSE(f.error);
    f.root->SetString(QStringLiteral("Name"), QStringLiteral("newer"));
    PlistConverter::SetProgram(
        QStringLiteral("/bin/true")); // exits 0 and writes nothing, like a failing plistutil
    // The XML copy is written, then the conversion back to binary fails. Save returns false, and
    // the message names the copy, not the binary file.
    EXPECT_FALSE(f.Save(true));
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.errorMessage, QStringLiteral("Could not convert ") + f.SavePath());
    EXPECT_EQ(ReadFile(bin), before);
    // The copy is kept on this failure, so the new values are still on disk.
    EXPECT_TRUE(ReadFile(f.SavePath()).contains("<string>newer</string>"))
        << "the new settings are kept in the copy";

    PlistConverter::SetProgram(QString());
    // Once the converter works again, a plain save succeeds and replaces the binary file.
    ASSERT_TRUE(f.Save());
    EXPECT_NE(ReadFile(bin), before);
}

TEST_F(PlistFile, FileNamesNeverReachAShell) {
    // The name holds a quote, a semicolon, command substitutions, backquotes and a word that looks
    // like an option. It must reach the converter as one argument, so none of the touch commands
    // may run.
    const QString name = QStringLiteral("it's; touch pwned $(touch pwned2) `touch pwned3` \"x\" -f.plist");
    const QString bin = binaryFixture(QStringLiteral("golden.plist"), name);
    plist f(bin);
    ASSERT_FALSE(f.error) << f.errorMessage.toStdString();
    f.root->SetInteger(QStringLiteral("Version"), 5);
    ASSERT_TRUE(f.Save(true));
    // Files the touch commands would make are looked for both in the test folder and in the
    // current directory.
    for (const char* n : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(QFile::exists(path(QString::fromLatin1(n))));
        EXPECT_FALSE(QFile::exists(QString::fromLatin1(n)));
    }
    plist again(bin);
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("Version")), 5);
}

TEST_F(PlistFile, ASaveIntoAFolderThatCannotHoldFilesWritesNothing) {
    // Under a regular file no file can be made, whoever runs the test.
    const QString blocker = path(QStringLiteral("blocker"));
    // A regular file cannot hold other files, so any path below it fails to open, whoever runs the
    // test.
    ASSERT_TRUE(WriteFile(blocker, "x"));
    const QString p = blocker + QStringLiteral("/settings.plist");
    plist f(p);
    f.root->SetString(QStringLiteral("A"), QStringLiteral("b"));
    EXPECT_FALSE(f.Save());
    EXPECT_TRUE(f.error);
    // This message does not name the path, unlike the read and write failures.
    EXPECT_EQ(f.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(ReadFile(blocker), "x");
}

// The file size limit makes the write stop part way through. The old file must survive, and no
// partly written temporary file may remain.
TEST_F(PlistFile, ASaveInterruptedBeforeTheRenameLeavesTheOldFile) {
    const QString p = copyFixture(QStringLiteral("golden.plist"), QStringLiteral("s.plist"));
    const QByteArray before = ReadFile(p);
    plist f(p);
    ASSERT_FALSE(f.error);
    f.root->SetString(QStringLiteral("Name"), QStringLiteral("half written"));

    // Let the write fail part way, as on a full disk: files may not grow past 100 bytes.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so a write past the limit fails with an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both the limit and the signal handler are restored right after the save, before any
    // assertion can return early and leave them in place for later tests.
    const bool saved = f.Save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.errorMessage, QStringLiteral("Could not write file: ") + p);
    EXPECT_EQ(ReadFile(p), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("s.plist")})
        << "no half-written file is left behind";
    // The tree still holds the edit, so once the limit is lifted the same plist saves it.
    ASSERT_TRUE(f.Save());
    EXPECT_TRUE(ReadFile(p).contains("half written"));
}

TEST_F(PlistFile, AnExistingFileKeepsItsMode) {
    const QString p = copyFixture(QStringLiteral("golden.plist"), QStringLiteral("m.plist"));
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0640), 0);
    plist f(p);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(modeOf(p), 0640);
}

// The second dict is removed from the rebuilt list, and item "2" from Mixed. After a reload, both
// lists must be stored in their new order.
TEST_F(PlistFile, ListsRebuiltAndEditedSaveInOrder) {
    const QString p = copyFixture(QStringLiteral("golden.plist"), QStringLiteral("l.plist"));
    {
        plist f(p);
        auto& root = *f.root;
        // How the settings rebuild a list: drop it, add it anew, append one dict per item.
        ASSERT_TRUE(root.Exists(QStringLiteral("Accounts")));
        // Removing the key and adding it again puts it at the end of the root's key order. The
        // check on types further down relies on this.
        root.Remove(QStringLiteral("Accounts"));
        ASSERT_TRUE(root.AddArray(QStringLiteral("Accounts")));
        // Each dict is appended first and then filled through index(i), so i always points to the
        // dict just added.
        for (int i = 0; i < 4; ++i) {
            root.child(QStringLiteral("Accounts"))->AppendDict();
            root.child(QStringLiteral("Accounts"))
                ->index(i)
                ->SetString(QStringLiteral("Email"), QStringLiteral("user%1@example.org").arg(i));
        }
        root.child(QStringLiteral("Accounts"))->Remove(1);
        // Array items are also removed by their index given as text. Removing "2" takes the
        // boolean out, and the items after it renumber down.
        root.child(QStringLiteral("Mixed"))->Remove(QStringLiteral("2"));
        ASSERT_TRUE(f.Save());
    }
    plist f(p);
    auto accounts = f.root->child(QStringLiteral("Accounts"));
    ASSERT_EQ(accounts->count(), 3);
    QStringList emails;
    for (int i = 0; i < accounts->count(); ++i)
        emails << accounts->index(i)->GetString(QStringLiteral("Email"));
    EXPECT_EQ(emails, (QStringList{"user0@example.org", "user2@example.org", "user3@example.org"}));
    EXPECT_EQ(TreeText(*f.root->child(QStringLiteral("Mixed"))),
              QStringLiteral("0 (string) = a\n1 (integer) = 1\n2 (dict)\n3 (array)\n"));
    EXPECT_EQ(f.root->types.keys().last(), QStringLiteral("Accounts")) << "a rebuilt list moves to the end";
    // Sixteen is the number of top-level keys the golden tree holds. The rebuild replaced Accounts
    // rather than adding a key.
    EXPECT_EQ(f.root->count(), 16);
}

// Layouts that other tools and hand edits give, read beside Python's plistlib: every entry
// that plistlib finds is found, and a save keeps it in the file.
TEST_F(PlistFile, OneLineLayoutsReadAsPlistlibReadsThemAndSurviveASave) {
    // Each row is a body placed between the new-file header and the closing lines, with several
    // elements on one line.
    const struct {
        const char* layout;
        QByteArray body;
    } rows[] = {
        {"key and value with a blank between", "\t<key>Port</key> <integer>143</integer>\n"},
        {"key and value with tabs between", "\t<key>Host</key>\t\t<string>imap.example.org</string>\n"},
        {"second pair after a blank", "\t<key>A</key><string>x</string> <key>B</key><true/>\n"},
        {"all pairs on one line with blanks",
         "<key>A</key> <integer>1</integer> <key>B</key> <string>b</string> <key>C</key> <false/>\n"},
        {"array on one line with blanks",
         "\t<key>L</key> <array> <string>a</string> <integer>2</integer> </array>\n"},
        {"dict on one line with blanks", "\t<key>D</key> <dict> <key>x</key> <string>y</string> </dict>\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.layout);
        const QString p = path(QStringLiteral("layout.plist"));
        ASSERT_TRUE(WriteFile(p, kNewHeader + r.body + "</dict>\n</plist>\n"));
        // plistlib gives the expected tree. Its text starting with "plistlib" marks a failure to
        // read, which would leave nothing to compare.
        const QString expected = PlistlibTree(p);
        ASSERT_FALSE(expected.startsWith(QStringLiteral("plistlib"))) << expected.toStdString();
        plist f(p);
        EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
        EXPECT_EQ(TreeText(*f.root), expected);
        ASSERT_TRUE(f.Save());
        // A save writes every pair on its own line, so plistlib must still find each entry after
        // the layout has changed.
        EXPECT_EQ(PlistlibTree(p), expected) << "the next save keeps every entry";
    }
}

// A binary file's string values come back from a save without an edit exactly as they were,
// line breaks of every kind included (the converter writes them raw into the XML copy).
TEST_F(PlistFile, BinaryValuesRoundTripExactly) {
    // Each value holds line breaks or markup, written into a binary file by plistlib.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("CR LF"), QStringLiteral("a\r\nb")},
        {QStringLiteral("lone CR"), QStringLiteral("x\ry")},
        {QStringLiteral("CR LF at the end"), QStringLiteral("last\r\n")},
        {QStringLiteral("mixed breaks"), QStringLiteral("1\n2\r\n3\r4\n\r5")},
        {QStringLiteral("blank lines"), QStringLiteral("\r\n\r\n\n\n")},
        {QStringLiteral("markup and blanks"), QStringLiteral(" <a> & </a> \t")},
    };
    const QString bin = path(QStringLiteral("Settings.plist"));
    // The last argument asks for a binary file, which the isBinary check below confirms.
    ASSERT_TRUE(PlistlibWrite(bin, values, true));
    const QString expected = PlistlibTree(bin);
    // Every key must show up in plistlib's view as a string before the comparison means anything.
    for (const auto& [key, value] : values)
        EXPECT_TRUE(expected.contains(key + QStringLiteral(" (string) = "))) << expected.toStdString();
    {
        plist f(bin);
        ASSERT_FALSE(f.error) << f.errorMessage.toStdString();
        ASSERT_TRUE(f.isBinary);
        for (const auto& [key, value] : values)
            EXPECT_EQ(f.root->GetString(key), value) << key.toStdString();
        // After the save the file must still be binary, and plistlib must read the same values
        // from it.
        ASSERT_TRUE(f.Save(true));
    }
    EXPECT_TRUE(ReadFile(bin).startsWith("bplist"));
    EXPECT_EQ(PlistlibTree(bin), expected);
}

// The setters let through only what a strict XML reader takes: with each control character in
// a value and in a key, and with integers and data at their limits, plistlib reads the saved
// file, and finds exactly the values that were accepted.
TEST_F(PlistFile, WhatTheSettersAcceptPlistlibReadsBack) {
    const QString p = path(QStringLiteral("strict.plist"));
    struct Text {
        QString name;
        QString chars;
        bool allowed;
    };
    std::vector<Text> texts;
    // Of the control characters U+0000 to U+001F, only tab, LF and CR are accepted. The row name
    // comes out as "U+0009" and so on.
    for (char16_t code = 0; code < 0x20; ++code) {
        const bool allowed = code == u'\t' || code == u'\n' || code == u'\r';
        texts.push_back(
            {QStringLiteral("U+%1").arg(int(code), 4, 16, QLatin1Char('0')), QString(QChar(code)), allowed});
    }
    // The two halves of one surrogate pair. Each half alone, and the halves in reverse order, are
    // refused. The pair in order is accepted.
    const char16_t pair[] = {0xD83D, 0xDE00};
    texts.insert(texts.end(),
                 {
                     {QStringLiteral("U+FFFE let through"), QString(QChar(0xFFFE)), false},
                     {QStringLiteral("U+FFFF let through"), QString(QChar(0xFFFF)), false},
                     {QStringLiteral("lone high surrogate let through"), QString(QChar(0xD83D)), false},
                     {QStringLiteral("lone low surrogate let through"), QString(QChar(0xDE00)), false},
                     {QStringLiteral("reversed pair let through"),
                      QString::fromUtf16(pair + 1, 1) + QString::fromUtf16(pair, 1), false},
                     {QStringLiteral("U+FFFD kept out"), QString(QChar(0xFFFD)), true},
                     {QStringLiteral("U+FDD0 kept out"), QString(QChar(0xFDD0)), true},
                     {QStringLiteral("U+E000 kept out"), QString(QChar(0xE000)), true},
                     {QStringLiteral("surrogate pair kept out"), QString::fromUtf16(pair, 2), true},
                 });
    QString expected;
    {
        plist f(p);
        auto& r = *f.root;
        for (const Text& t : texts) {
            SCOPED_TRACE(t.name.toStdString());
            // Each character is put between two letters and used both as a value and as a key. A
            // refused text must leave neither entry behind.
            const QString text = QStringLiteral("a") + t.chars + QStringLiteral("b");
            r.SetString(t.name, text);
            r.SetString(text, QStringLiteral("key"));
            EXPECT_EQ(r.Exists(t.name), t.allowed);
            EXPECT_EQ(r.Exists(text), t.allowed);
            // A successful setter clears an error left by an earlier refusal, so after each text
            // the error is set exactly when the text was refused.
            EXPECT_EQ(f.error, !t.allowed);
            r.AddArray(QStringLiteral("list ") + t.name);
            r.child(QStringLiteral("list ") + t.name)->AppendString(text);
            // Appending to an array applies the same rule: a refused text leaves the list empty.
            EXPECT_EQ(r.child(QStringLiteral("list ") + t.name)->count(), t.allowed ? 1 : 0);
        }
        // Integers come in as doubles. Values at or beyond 2^63, and below -2^63, are refused. The
        // lowest accepted is -2^63 itself, and the highest is 2^63 minus 1024, the largest double
        // below 2^63.
        for (double n : {9223372036854775808.0, -1e19, 1e300})
            r.SetInteger(QStringLiteral("refused %1").arg(n), n);
        r.SetInteger(QStringLiteral("lowest"), -9223372036854775808.0);
        r.SetInteger(QStringLiteral("highest"), 9223372036854774784.0);
        // Refused data: "AAE" is not a multiple of four characters, "AA=A" has padding before a
        // data character, "****" holds characters outside base64, and "AAAA=" is five characters
        // long.
        for (const char* data : {"AAE", "AA=A", "****", "AAAA="})
            r.SetData(QStringLiteral("refused %1").arg(QLatin1String(data)), QString::fromLatin1(data));
        // A line break inside data is accepted.
        r.SetData(QStringLiteral("data"), QStringLiteral("AAEC\nAw=="));
        expected = TreeText(r);
        ASSERT_TRUE(f.Save());
    }
    // Refused keys must be absent from the tree, and plistlib must read from the saved file
    // exactly the tree that was built.
    EXPECT_FALSE(expected.contains(QStringLiteral("refused")));
    EXPECT_EQ(PlistlibTree(p), expected);
}

// Line ends inside values read as an XML reader reads them: a raw CR LF or CR as LF, a CR
// written as a reference as CR. A load and a save then change nothing that plistlib reads, and
// a second save writes the same bytes.
TEST_F(PlistFile, LineEndsInsideValuesReadAsXmlSaysAndSurviveALoadAndSave) {
    // Each row gives the bytes between <string> and </string> and the text the reader must return
    // for them.
    const struct {
        const char* fault;
        QByteArray value; // as it stands in the file, between <string> and </string>
        QString read;
    } rows[] = {
        {"CR LF kept and saved as references", "a\r\nb\r\n", QStringLiteral("a\nb\n")},
        {"lone CR kept and saved as a reference", "x\ry\r\rz", QStringLiteral("x\ny\n\nz")},
        {"CR LF at the very end kept", "last\r\n", QStringLiteral("last\n")},
        {"CR reference lost", "a&#13;b&#xD;&#xd;", QStringLiteral("a\rb\r\r")},
        {"CR reference before a raw line end lost", "a&#13;\r\nb&#13;&#10;c", QStringLiteral("a\r\nb\r\nc")},
        {"LF as it stands changed", "one\ntwo\n\nthree", QStringLiteral("one\ntwo\n\nthree")},
        {"mixed line ends", "1\n2\r\n3\r4\n\r5", QStringLiteral("1\n2\n3\n4\n\n5")},
    };
    // For example, "x\ry\r\rz" reads as "x\ny\n\nz": each lone CR becomes LF. A CR written as a
    // reference reads as a real CR.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fault);
        const QString p = path(QStringLiteral("breaks.plist"));
        ASSERT_TRUE(
            WriteFile(p, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "\t<key>V</key>\n\t<string>" +
                             r.value + "</string>\n</dict>\n</plist>\n"));
        // plistlib's view of the hand-written file is the reference that both saves below must
        // keep.
        const QString before = PlistlibTree(p);
        ASSERT_FALSE(before.startsWith(QStringLiteral("plistlib"))) << before.toStdString();
        {
            plist f(p);
            ASSERT_FALSE(f.error) << f.errorMessage.toStdString();
            EXPECT_EQ(f.root->GetString(QStringLiteral("V")), r.read);
            ASSERT_TRUE(f.Save());
        }
        EXPECT_EQ(PlistlibTree(p), before);
        const QByteArray once = ReadFile(p);
        {
            plist f(p);
            EXPECT_EQ(f.root->GetString(QStringLiteral("V")), r.read);
            ASSERT_TRUE(f.Save());
        }
        // A second load and save must give the same bytes as the first, so one save reaches a
        // fixed point.
        EXPECT_EQ(ReadFile(p), once);
    }
}

// A file in another encoding than UTF-8 reads by the encoding its declaration names, as
// plistlib reads it, and is saved as UTF-8 under a declaration that says so.
TEST_F(PlistFile, AFileInAnotherEncodingReadsByItsDeclaration) {
    // Each row declares an encoding in a different spelling or layout. The value bytes are in that
    // encoding, and the text is what they must read as.
    const struct {
        const char* encoding;
        QByteArray declaration;
        QByteArray value; // bytes in that encoding
        QString text;
    } rows[] = {
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "caf\xe9 na\xefve",
         u"café naïve"_qs},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x80 \x8a", u"€ Š"_qs},
        {"lower case in single quotes", "<?xml version='1.0' encoding='iso-8859-2'?>", "\xa9\xc8", u"ŠČ"_qs},
        {"declaration over two lines",
         "<?xml version=\"1.0\"\n    encoding=\"ISO-8859-1\" standalone=\"yes\"?>", "\xe9", u"é"_qs},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.encoding);
        const QString p = path(QStringLiteral("encoded.plist"));
        ASSERT_TRUE(WriteFile(p, r.declaration +
                                     "\n<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>" +
                                     r.value + "</string>\n</dict>\n</plist>\n"));
        const QString expected = PlistlibTree(p);
        // plistlib's reading is checked against the row first, so an error in the row shows up
        // here and not as a fault of the reader.
        ASSERT_EQ(expected, QStringLiteral("A (string) = ") + r.text + QLatin1Char('\n'));
        plist f(p);
        EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
        EXPECT_EQ(f.root->GetString(QStringLiteral("A")), r.text);
        ASSERT_TRUE(f.Save());
        const QByteArray saved = ReadFile(p);
        // The saved file is UTF-8, and its declaration must say so in either quote style.
        EXPECT_TRUE(saved.contains("encoding=\"UTF-8\"") || saved.contains("encoding='UTF-8'"));
        EXPECT_TRUE(saved.contains(r.text.toUtf8()));
        EXPECT_EQ(PlistlibTree(p), expected);
    }

    // A file in UTF-8 keeps its header lines as they are, whatever spelling names UTF-8.
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>A</key>\n\t<string>caf\xc3\xa9</string>\n</dict>\n</plist>\n";
    const QString p = path(QStringLiteral("utf8.plist"));
    ASSERT_TRUE(WriteFile(p, text));
    plist f(p);
    EXPECT_EQ(f.root->GetString(QStringLiteral("A")), u"café"_qs);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(ReadFile(p), text);

    // Byte-order marks before the declaration, however many, are dropped once: the next load and
    // save change nothing.
    ASSERT_TRUE(WriteFile(p, "\xEF\xBB\xBF\xEF\xBB\xBF" + text));
    plist marked(p);
    EXPECT_FALSE(marked.error) << marked.errorMessage.toStdString();
    ASSERT_TRUE(marked.Save());
    EXPECT_EQ(ReadFile(p), text);
    // A mark that starts a later line is text, kept as it is.
    const QByteArray inner =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\xEF\xBB\xBF\xEF\xBB\xBF<!-- x -->\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>b</string>\n</dict>\n</plist>\n";
    // Marks after the first line belong to the header text and are saved as they stand.
    ASSERT_TRUE(WriteFile(p, inner));
    plist innerMark(p);
    ASSERT_TRUE(innerMark.Save());
    EXPECT_EQ(ReadFile(p), inner);
    // ...also before a declaration of another encoding, which then decides.
    ASSERT_TRUE(WriteFile(p, "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n\t<string>caf\xe9</string>\n"
                             "</dict>\n</plist>\n"));
    plist latin(p);
    EXPECT_FALSE(latin.error) << latin.errorMessage.toStdString();
    EXPECT_EQ(latin.root->GetString(QStringLiteral("A")), u"café"_qs);
    ASSERT_TRUE(latin.Save());
    const QByteArray once = ReadFile(p);
    plist again(p);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(ReadFile(p), once);

    // A declaration ends at its first ">": an encoding named in the lines after an unclosed one
    // is text, not the file's encoding.
    const QByteArray unclosed = "<?xml version=\"1.0\"\n<plist version=\"1.0\">\n<dict>\n\t<key>A</key>\n"
                                "\t<string>encoding=\"ISO-8859-1\" caf\xc3\xa9</string>\n</dict>\n</plist>\n";
    ASSERT_TRUE(WriteFile(p, unclosed));
    plist g(p);
    EXPECT_FALSE(g.error) << g.errorMessage.toStdString();
    EXPECT_EQ(g.root->GetString(QStringLiteral("A")), u"encoding=\"ISO-8859-1\" café"_qs);
    ASSERT_TRUE(g.Save());
    EXPECT_EQ(ReadFile(p), unclosed);
}

// Saves and loads of a binary file killed while the converter runs leave its temporary files
// beside the file; the next load removes them, and only them.
TEST_F(PlistFile, LeftoversOfKilledConversionsAreRemovedAtTheNextLoad) {
    // A binary file whose conversion is killed at a chosen moment. The next load must remove the
    // temporary files and leave the user's own files alone.
    const QString bin = binaryFixture(QStringLiteral("golden.plist"), QStringLiteral("Settings.plist"));
    const QByteArray before = ReadFile(bin);
    // These names look like temporary files but do not match the pattern below: no leading dot,
    // too short a suffix, or another file's name. They must survive the cleanup.
    const QStringList own = {
        QStringLiteral(".Settings.plist.backup"), QStringLiteral("Settings.plist.old123"),
        QStringLiteral(".Settings.plist.converting.old"), QStringLiteral(".Other.plist.converting.abc123")};
    for (const QString& name : own)
        ASSERT_TRUE(WriteFile(path(name), "the user's own"));

    // A converter that kills the process that runs it on its n-th run, then plistutil itself.
    const QString counter = path(QStringLiteral("runs"));
    const QString script = path(QStringLiteral("killing-converter"));
    // The script counts its runs in a file. On the chosen run it kills its parent, the process
    // running the plist code, with SIGKILL; on every other run it hands over to plistutil.
    // Removing the counter makes each row start counting from zero.
    auto converterKillingAt = [&](int run) {
        ASSERT_TRUE(
            WriteFile(script, QStringLiteral("#!/bin/sh\nc=$(cat '%1' 2>/dev/null || echo 0)\nc=$((c+1))\n"
                                             "echo $c > '%1'\n[ $c = %2 ] && kill -KILL $PPID && exit 1\n"
                                             "exec plistutil \"$@\"\n")
                                  .arg(counter)
                                  .arg(run)
                                  .toUtf8()));
        QFile::setPermissions(script,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(counter);
    };
    const auto entries = [&] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    QStringList expected = own;
    expected << QStringLiteral("Settings.plist");
    expected.sort();
    const struct {
        const char* moment;
        // A load converts once, and a save converts and then checks its result, so runs 1, 2 and 3
        // hit those three moments.
        int run;       // the load converts once; a save converts, then checks its result
        int leftovers; // temporary files the kill leaves
    } rows[] = {
        {"killed while the load converts", 1, 1},
        {"killed while the save converts", 2, 1},
        {"killed while the save checks its result", 3, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.moment);
        converterKillingAt(r.run);
        // The plist work runs in a child process, so the kill ends only that child. The converter
        // program set inside the child does not reach this process.
        const std::optional<int> status = RunInChild([&] {
            PlistConverter::SetProgram(script);
            plist f(bin);
            f.root->SetString(QStringLiteral("Name"), QStringLiteral("never saved"));
            f.Save();
        });
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "status " << *status;
        // Leftovers are hidden files named after the binary file, optionally with " temp", then
        // "converting" or "checking", then six word characters.
        const QStringList left = entries().filter(QRegularExpression(
            QStringLiteral("^\\.Settings\\.plist( temp)?\\.(converting|checking)\\.\\w{6}$")));
        EXPECT_EQ(left.size(), r.leftovers) << left.join(QLatin1Char(' ')).toStdString();

        log.clear();
        // This load uses the default converter. It must succeed, show the golden Name because the
        // edit was never saved, and leave the binary file's bytes unchanged.
        plist f(bin);
        EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
        EXPECT_EQ(f.root->GetString(QStringLiteral("Name")), QStringLiteral("Vantler & <friends>"));
        EXPECT_EQ(ReadFile(bin), before);
        // Only the leftovers may be gone: the user's files, the binary file, the script and its
        // counter remain.
        EXPECT_EQ(entries(), QStringList(expected)
                                 << QStringLiteral("killing-converter") << QStringLiteral("runs"));
        // The log reports how many temporary files the load removed, which must match the
        // leftovers the kill left.
        EXPECT_TRUE(log.contains(QStringLiteral("removed %1 temporary files").arg(r.leftovers)));
    }
}
