// Searching a file's values one match at a time, and dumping the file to the clipboard.
#include "PlistTestTools.h"
#include "platform/Clipboard.h"
#include "plist/plist.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PlistTestTools;

namespace {

// The XML prologue up to and including the opening of the top dict. Every body in this file is
// appended to it, so a body starts inside the top dict and has to end with the closing "</dict>"
// and "</plist>" lines itself.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n"
                           "<dict>\n";

// Values that contain "alpha" in walk order: Name, Accounts/0/Server, Accounts/1, Note.
const QByteArray kSearchBody = "\t<key>Name</key>\n\t<string>alpha</string>\n"
                               "\t<key>alphaKey</key>\n\t<string>no match here</string>\n"
                               "\t<key>Port</key>\n\t<integer>143</integer>\n"
                               "\t<key>Accounts</key>\n\t<array>\n"
                               "\t\t<dict>\n\t\t\t<key>Email</key>\n\t\t\t<string>a@example.org</string>\n"
                               "\t\t\t<key>Server</key>\n\t\t\t<string>imap.alpha.org</string>\n\t\t</dict>\n"
                               "\t\t<string>alpha beta</string>\n"
                               "\t\t<array/>\n"
                               "\t</array>\n"
                               "\t<key>Empty</key>\n\t<dict/>\n"
                               "\t<key>Note</key>\n\t<string>alpha and alpha</string>\n"
                               "</dict>\n</plist>\n";

// Each test starts from kSearchBody, loaded from a fresh temporary directory. LogCapture collects
// log output so the clipboard message that Dump writes can be compared.
class PlistSearch : public ::testing::Test {
protected:
    // The directory is checked before anything else because open() writes its file into it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        open(kSearchBody);
    }
    // Writes header plus body to the same file name and parses it into a new plist, replacing the
    // previous one. The dump test uses this to swap in its own body. An ASSERT in this void helper
    // only leaves the helper, so the calling test keeps running after a failure here.
    void open(const QByteArray& body) {
        const QString p = dir.filePath(QStringLiteral("s.plist"));
        ASSERT_TRUE(WriteFile(p, kHeader + body));
        file = std::make_unique<plist>(p);
        ASSERT_FALSE(file->error) << file->errorMessage.toStdString();
    }
    // Where the last match stands: the node's path and the key.
    QString found() const {
        // A null foundDict means no current match. "-" keeps that case apart from any real path.
        if (!file->foundDict)
            return QStringLiteral("-");
        // The node path uses ':' between levels and '/' before the key. For example, Server inside
        // element 0 of Accounts gives ":root:Accounts:0/Server", and a top-level key gives
        // ":root/Name".
        return file->foundDict->AbsolutePath() + QLatin1Char('/') + file->foundKey;
    }
    // Find starts a search and stops at the first match, and FindNext moves on until it returns
    // false. The cap of 50 ends the loop if FindNext kept returning true; the fixture has only
    // four matches.
    QStringList searchToTheEnd(const QString& text) {
        QStringList hits;
        bool ok = file->Find(text);
        while (ok && hits.size() < 50) {
            hits << found();
            ok = file->FindNext(text);
        }
        return hits;
    }

    // Declared before dir and file, so it is destroyed after them and still captures anything they
    // log on destruction.
    LogCapture log;
    QTemporaryDir dir;
    // Held by pointer so open() can replace the whole parsed file.
    std::unique_ptr<plist> file;
};

} // namespace

// The walk goes through dict keys in file order and descends into arrays and dicts as it meets
// them. The key alphaKey does not match because only values are compared. Email's value has no
// "alpha", and Note counts once although it holds the text twice.
TEST_F(PlistSearch, FindsEveryMatchingValueOnceInWalkOrderThenFalse) {
    const QStringList hits = searchToTheEnd(QStringLiteral("alpha"));
    EXPECT_EQ(hits, (QStringList{":root/Name", ":root:Accounts:0/Server", ":root:Accounts/1", ":root/Note"}))
        << "a key name is not matched, a value holding the text twice comes once";
    // The failed call leaves the last match described.
    EXPECT_EQ(found(), QStringLiteral(":root/Note"));
    // foundValue holds the whole value, not only the matching part.
    EXPECT_EQ(file->foundValue, QStringLiteral("alpha and alpha"));
    EXPECT_EQ(file->foundType, QStringLiteral("string"));
    // Once the end has been reached, further FindNext calls with the same text keep returning
    // false.
    EXPECT_FALSE(file->FindNext(QStringLiteral("alpha"))) << "marks stay set after the end";
}

// The integer 143 matches as text, so non-string values are searched too. A Find that matches
// nothing then empties every found field, unlike a failed FindNext (see the restart test below).
TEST_F(PlistSearch, FindWithoutAMatchClearsTheFoundFields) {
    ASSERT_TRUE(file->Find(QStringLiteral("143")));
    EXPECT_EQ(file->foundType, QStringLiteral("integer"));
    EXPECT_FALSE(file->Find(QStringLiteral("nowhere")));
    EXPECT_EQ(file->foundDict, nullptr);
    EXPECT_EQ(file->foundKey, QString());
    EXPECT_EQ(file->foundValue, QString());
    EXPECT_EQ(file->foundType, QString());
}

// After a search has run to its end, a value changed through a setter is returned again by
// FindNext. The three unchanged matches are not.
TEST_F(PlistSearch, AValueChangedAfterTheEndIsFoundAgain) {
    ASSERT_EQ(searchToTheEnd(QStringLiteral("alpha")).size(), 4);
    // The text changes but still matches, so this key becomes findable again.
    file->root->SetString(QStringLiteral("Name"), QStringLiteral("alpha again"));
    ASSERT_TRUE(file->FindNext(QStringLiteral("alpha")));
    EXPECT_EQ(found(), QStringLiteral(":root/Name"));
    EXPECT_EQ(file->foundValue, QStringLiteral("alpha again"));
    // Only the changed value came back; the other earlier matches stay passed.
    EXPECT_FALSE(file->FindNext(QStringLiteral("alpha")));

    // A value newly set anywhere is found too, in its place in the walk.
    file->root->child(QStringLiteral("Accounts"))
        ->index(0)
        ->SetString(QStringLiteral("Login"), QStringLiteral("alpha1"));
    // A key added after the search, under Accounts element 0, is found at its place in the walk.
    ASSERT_TRUE(file->FindNext(QStringLiteral("alpha")));
    EXPECT_EQ(found(), QStringLiteral(":root:Accounts:0/Login"));
}

// A FindNext with a different text restarts the walk. If that restart finds nothing, the fields
// from the earlier search remain, and the next FindNext with "alpha" begins again from the top.
TEST_F(PlistSearch, ANewTextStartsOverButKeepsTheFoundFieldsUntilAMatch) {
    ASSERT_TRUE(file->Find(QStringLiteral("alpha")));
    ASSERT_TRUE(file->FindNext(QStringLiteral("alpha")));
    EXPECT_FALSE(file->FindNext(QStringLiteral("zzz")));
    EXPECT_EQ(found(), QStringLiteral(":root:Accounts:0/Server")) << "kept from the earlier search";
    ASSERT_TRUE(file->FindNext(QStringLiteral("alpha")));
    // Name is returned again although the "alpha" search had already passed it before the text
    // changed.
    EXPECT_EQ(found(), QStringLiteral(":root/Name")) << "the marks were reset by the new text";
}

// A search for "a" visits every value in the file. It must leave empty dicts and arrays as they
// are: no keys are added to them, nothing is marked in them, and the error flag is not raised.
TEST_F(PlistSearch, EmptyContainersArePassedOverAndGainNoKey) {
    searchToTheEnd(QStringLiteral("a"));
    const auto empty = file->root->child(QStringLiteral("Empty"));
    EXPECT_EQ(empty->count(), 0);
    EXPECT_TRUE(empty->searched.isEmpty());
    const auto accounts = file->root->child(QStringLiteral("Accounts"));
    EXPECT_EQ(accounts->count(), 3);
    EXPECT_EQ(accounts->index(2)->count(), 0);
    EXPECT_FALSE(file->error) << file->errorMessage.toStdString();
}

// ClearSearch marks only leaf values below the given node. Accounts gets "1" (its string element),
// but not 0 or 2, which are containers. Element 0 gets Email and Server, and the root's keys are
// untouched.
TEST_F(PlistSearch, ClearSearchMarksEveryLeafOfTheSubtreeOnly) {
    file->ClearSearch(file->root->child(QStringLiteral("Accounts")));
    const auto accounts = file->root->child(QStringLiteral("Accounts"));
    EXPECT_EQ(accounts->searched.keys(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(accounts->index(0)->searched.keys(), (QStringList{"Email", "Server"}));
    EXPECT_FALSE(file->root->searched.contains(QStringLiteral("Name")));
    file->ClearSearch(nullptr); // nothing to do, no crash
}

// --- Dump ---

TEST_F(PlistSearch, DumpOfASmallTreeIsTheFileWithMarksAndCarriageReturns) {
    // A small tree with one of each value form, an empty dict and an array holding an integer, an
    // empty array and a dict.
    open("\t<key>Name</key>\n\t<string>a &lt;b&gt; &amp; c</string>\n"
         "\t<key>Flag</key>\n\t<true/>\n"
         "\t<key>Odd</key>\n\t<boolean>1</boolean>\n"
         "\t<key>Blob</key>\n\t<data>\n\tAAEC\n\t</data>\n"
         "\t<key>Empty</key>\n\t<dict/>\n"
         "\t<key>List</key>\n\t<array>\n"
         "\t\t<integer>1</integer>\n\t\t<array/>\n"
         "\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<real>2.50</real>\n\t\t</dict>\n"
         "\t</array>\n"
         "</dict>\n</plist>\n");
    // A key added through a setter after loading, so the first dump can show the one key a setter
    // has marked.
    file->root->SetString(QStringLiteral("Set"), QStringLiteral("x"));
    // Each dict key line is followed by a <search/> or <nosearch/> line and then its value, while
    // array elements have no key and no mark. The data keeps its wrapped layout. The boolean read
    // with text 1 is expected back as <false/>.
    QString before =
        QString::fromUtf8(kHeader) +
        "\t<key>Name</key>\n\t<nosearch/>\n\t<string>a &lt;b&gt; &amp; c</string>\n"
        "\t<key>Flag</key>\n\t<nosearch/>\n\t<true/>\n"
        "\t<key>Odd</key>\n\t<nosearch/>\n\t<false/>\n"
        "\t<key>Blob</key>\n\t<nosearch/>\n\t<data>\n\tAAEC\n\t</data>\n"
        "\t<key>Empty</key>\n\t<nosearch/>\n\t<dict/>\n"
        "\t<key>List</key>\n\t<nosearch/>\n\t<array>\n"
        "\t\t<integer>1</integer>\n\t\t<array/>\n"
        "\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<nosearch/>\n\t\t\t<real>2.50</real>\n\t\t</dict>\n"
        "\t</array>\n"
        "\t<key>Set</key>\n\t<search/>\n\t<string>x</string>\n"
        "</dict>\n</plist>\n";
    // DumpText ends lines with CR, so the expected text is written with LF for readability and
    // converted here.
    before.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    EXPECT_EQ(file->DumpText(), before) << "only a setter has marked a key";

    // After any search every value key is marked; loaded containers are not.
    EXPECT_FALSE(file->Find(QStringLiteral("nowhere")));
    // After the failed search, the value keys Name, Flag, Odd and Blob switch to <search/>, while
    // the containers Empty and List keep <nosearch/>.
    QString after = before;
    for (const char* key : {"Name", "Flag", "Odd", "Blob"}) {
        // For Name this is "\t<key>Name</key>\r\t", so only the mark right after that top-level
        // key is replaced.
        const QString line = QStringLiteral("\t<key>%1</key>\r\t").arg(QLatin1String(key));
        after.replace(line + "<nosearch/>", line + "<search/>");
    }
    // The key k sits three levels deep, so its line has three tabs and needs its own replacement.
    after.replace("<key>k</key>\r\t\t\t<nosearch/>", "<key>k</key>\r\t\t\t<search/>");
    EXPECT_EQ(file->DumpText(), after);
    // Guards that the replacements above did not also change the empty container's mark.
    EXPECT_TRUE(after.contains("<key>Empty</key>\r\t<nosearch/>"));

    // Clears earlier log lines so that only the lines from Dump are compared.
    log.clear();
    file->Dump();
    // Dump puts the same text as DumpText on the clipboard.
    EXPECT_EQ(Clipboard::Text(), after);
    // Without a graphical session the text stays in the process: one line for one setting.
    EXPECT_EQ(
        log.bodies(),
        QStringList{QStringLiteral(" Clipboard: no graphical session, %1 characters kept in the process")
                        .arg(after.size())});
}

// A plist for a path that does not exist has no keys, so its dump is the header and the closing
// lines with CR line ends.
TEST_F(PlistSearch, DumpOfAnEmptyNewFileIsItsHeaderAndClosingLines) {
    plist fresh(dir.filePath(QStringLiteral("missing.plist")));
    QString expected = QString::fromUtf8(kHeader) + "</dict>\n</plist>\n";
    expected.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    fresh.Dump();
    EXPECT_EQ(Clipboard::Text(), expected);
}

// A node's Dump adds its own lines to the text already on the clipboard instead of replacing it.
// The argument 2 gives two tabs of indent, and no header or closing lines are written.
TEST_F(PlistSearch, ANodesDumpIsAddedToTheClipboardText) {
    Clipboard::SetText(QStringLiteral("before\r"));
    file->root->child(QStringLiteral("Accounts"))->index(0)->Dump(2);
    EXPECT_EQ(
        Clipboard::Text(),
        QStringLiteral("before\r"
                       "\t\t<key>Email</key>\r\t\t<nosearch/>\r\t\t<string>a@example.org</string>\r"
                       "\t\t<key>Server</key>\r\t\t<nosearch/>\r\t\t<string>imap.alpha.org</string>\r"));
}
