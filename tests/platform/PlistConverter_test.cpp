/*
 * Tests PlistConverter, which runs an outside converter program to turn a property list file into
 * binary or XML form. The target is written only on success and no working file is left. A new
 * target gets mode 0600, and a file converted in place keeps its mode. The child gets the
 * environment minus the password key variable. SetProgram swaps in the converter, and TearDown
 * resets it to the default so one test's script does not reach the next.
 */
#include "platform/PlistConverter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A small XML list with an integer and an escaped ampersand, so the round trip can show the escape
// survives.
const QByteArray kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>Port</key>\n\t<integer>143</integer>\n\t<key>Name</key>\n\t<string>a &amp; b</string>\n"
    "</dict>\n</plist>\n";

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Keeps the permission bits plus setuid, setgid and sticky, and drops the file type; -1 marks
    // a failed stat.
    return int(st.st_mode & 07777);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mode is set by chmod after writing, so the result does not depend on the process umask.
bool writeFile(const QString& path, const QByteArray& bytes, int mode = 0644) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

class PlistConverterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { PlistConverter::SetProgram(QString()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Hidden is included so a leftover working file whose name starts with a dot would still show.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PlistConverterTest, ConvertsBothWaysIntoNewPrivateFiles) {
    const QString xml = path(QStringLiteral("in.plist"));
    ASSERT_TRUE(writeFile(xml, kXml));
    const QString bin = path(QStringLiteral("out.bin"));
    QString why;
    ASSERT_TRUE(PlistConverter::Convert(xml, bin, PlistConverter::Format::Binary, &why)) << why.toStdString();
    EXPECT_TRUE(PlistConverter::IsBinary(readFile(bin)));
    // A new target gets 0600, whatever the umask would allow.
    EXPECT_EQ(modeOf(bin), 0600);

    const QString back = path(QStringLiteral("back.plist"));
    ASSERT_TRUE(PlistConverter::Convert(bin, back, PlistConverter::Format::Xml, &why)) << why.toStdString();
    const QByteArray text = readFile(back);
    EXPECT_TRUE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.contains("<string>a &amp; b</string>"));
    EXPECT_EQ(modeOf(back), 0600);
    EXPECT_EQ(files(), (QStringList{"back.plist", "in.plist", "out.bin"})) << "no working file is left";
}

TEST_F(PlistConverterTest, TheConverterIsNotGivenThePasswordKey) {
    // The earlier value is saved so the test can put it back and leave the environment as it found
    // it.
    const QByteArray before = qgetenv("VANTLER_PASSWORD_KEY");
    qputenv("VANTLER_PASSWORD_KEY", "Secret Key 12345");
    // A variable of the same family that must pass through, showing the child's environment is
    // filtered, not emptied.
    qputenv("VANTLER_CHILD_MARK", "passed on");
    // A converter that records its environment, then converts as plistutil does.
    const QString recorder = path(QStringLiteral("recorder.sh"));
    // The script dumps its environment to env.txt, then runs the default converter with the same
    // arguments, so the conversion still succeeds.
    ASSERT_TRUE(writeFile(recorder,
                          "#!/bin/sh\nenv > \"" + QFile::encodeName(path(QStringLiteral("env.txt"))) +
                              "\"\nexec plistutil \"$@\"\n",
                          0755));
    PlistConverter::SetProgram(recorder);
    const QString xml = path(QStringLiteral("in.plist"));
    ASSERT_TRUE(writeFile(xml, kXml));
    QString why;
    EXPECT_TRUE(
        PlistConverter::Convert(xml, path(QStringLiteral("out.bin")), PlistConverter::Format::Binary, &why))
        << why.toStdString();
    // Restored before the results are read, so later tests see the environment as it was.
    if (before.isNull())
        qunsetenv("VANTLER_PASSWORD_KEY");
    else
        qputenv("VANTLER_PASSWORD_KEY", before);
    qunsetenv("VANTLER_CHILD_MARK");
    const QByteArray environment = readFile(path(QStringLiteral("env.txt")));
    // The marker may be env's first line, with no line feed before it, hence two checks; matching
    // whole lines keeps a longer name from counting.
    EXPECT_TRUE(environment.contains("\nVANTLER_CHILD_MARK=passed on\n") ||
                environment.startsWith("VANTLER_CHILD_MARK=passed on\n"));
    EXPECT_FALSE(environment.contains("VANTLER_PASSWORD_KEY"));
    EXPECT_FALSE(environment.contains("Secret Key 12345"));
}

TEST_F(PlistConverterTest, ConvertsAFileInPlaceKeepingItsMode) {
    const QString p = path(QStringLiteral("s.plist"));
    ASSERT_TRUE(writeFile(p, kXml, 0640));
    // Input and output are the same path; the 0640 set beforehand must survive instead of becoming
    // 0600 as for new targets.
    ASSERT_TRUE(PlistConverter::Convert(p, p, PlistConverter::Format::Binary));
    EXPECT_TRUE(PlistConverter::IsBinary(readFile(p)));
    EXPECT_EQ(modeOf(p), 0640);
}

TEST_F(PlistConverterTest, AFailedConversionLeavesTheTargetAsItWas) {
    // A converter that exits 0 and writes something that is no property list.
    const QString liar = path(QStringLiteral("liar.sh"));
    ASSERT_TRUE(writeFile(liar, "#!/bin/sh\nprintf 'not a property list' > \"$4\"\n", 0755));
    const QString garbage = path(QStringLiteral("garbage"));
    ASSERT_TRUE(writeFile(garbage, "these are not settings\n"));
    const QString xml = path(QStringLiteral("in.plist"));
    ASSERT_TRUE(writeFile(xml, kXml));

    struct Row {
        const char* fault;
        QString program;
        QString input;
        PlistConverter::Format format;
    };
    // Rows with an empty program use the default converter. The last two fail on their input, not
    // on the program.
    const std::vector<Row> rows = {
        {"converter exits 1", QStringLiteral("/bin/false"), xml, PlistConverter::Format::Binary},
        {"converter exits 0 and writes nothing", QStringLiteral("/bin/true"), xml,
         PlistConverter::Format::Binary},
        {"converter is missing", path(QStringLiteral("no-such-program")), xml, PlistConverter::Format::Xml},
        {"converter writes the wrong thing", liar, xml, PlistConverter::Format::Xml},
        {"converter writes the wrong thing for binary", liar, xml, PlistConverter::Format::Binary},
        {"plistutil given no property list", QString(), garbage, PlistConverter::Format::Binary},
        {"input is missing", QString(), path(QStringLiteral("missing")), PlistConverter::Format::Xml},
    };
    const QString target = path(QStringLiteral("target"));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fault);
        // The target is reset each row to known content and mode 0640, so each row checks on its
        // own that a failure neither changes nor replaces it.
        ASSERT_TRUE(writeFile(target, "previous content", 0640));
        PlistConverter::SetProgram(r.program);
        QString why;
        EXPECT_FALSE(PlistConverter::Convert(r.input, target, r.format, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(readFile(target), "previous content");
        EXPECT_EQ(modeOf(target), 0640);
        // No temporary or half-written file may remain beside the target after a failure.
        EXPECT_EQ(files(), (QStringList{"garbage", "in.plist", "liar.sh", "target"}));
    }
}
