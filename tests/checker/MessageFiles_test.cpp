/*
 * Tests the saving of fetched messages as files, each under a folder of its own for every account
 * and mailbox. MessageFiles::PlaceName turns an account into that folder's name, and
 * MessageFiles::Write puts a UID's bytes in Message_<uid>.eml there, inside the message folder.
 * The fixture points MessageFiles at a fresh temporary folder before each test and resets it
 * afterwards. The last test instead sets TMPDIR, so the default folder is made inside a temporary
 * folder of each case. The tests check the folders' and files' modes, that every name stays a
 * single printable path component, that links and files planted at the folders' names are refused
 * or replaced rather than written through, and that RemoveOlderThan drops old message files and
 * the folders they leave empty.
 */
#include "checker/MessageFiles.h"
#include "settings/Account.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened reads as "<unreadable>", so a missing file never equals any
// expected content, an empty one included.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// An ASSERT here only ends this helper; callers that must stop on it check HasFatalFailure
// themselves, as the planted cases' loop does after planting.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// lstat, not stat, so a link reports its own mode and not its target's; masking with 07777 keeps
// the permission, setuid, setgid and sticky bits, so a folder made with 0700 reads 0700 and not
// 040700. 0xffff, which no expected mode equals, stands for a path that could not be examined.
uint Mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xffff;
}

// Setting the time back two days puts the file well past a one-day cutoff such as
// RemoveOlderThan(24 * 3600); the file is opened first because QFileDevice::setFileTime works only
// on an open file.
void MakeOld(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
}

// Only the four fields the place name is tested against are set; every other field keeps its
// default.
Account MakeAccount(const QString& user, const QString& server, int port, const QString& mailbox) {
    Account account;
    account.Gebruikersnaam = user;
    account.MailServer = server;
    account.Port = port;
    account.Boxname = mailbox;
    return account;
}

// The message folder in a temporary folder of the test's own.
class MessageFolder : public ::testing::Test {
protected:
    // MessageFiles is pointed at a folder that does not exist yet, so each test also covers Write
    // making it.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        MessageFiles::SetFolderForTests(folder);
    }
    void TearDown() override { MessageFiles::SetFolderForTests({}); }

    QTemporaryDir root;
    // Declared after root, so root already exists when this path is taken from it.
    const QString folder = root.filePath("msgs");
};

TEST_F(MessageFolder, PrivateFolderPrivateFilesTheServersBytes) {
    const QString place = MessageFiles::PlaceName(MakeAccount("alice", "imap.example.org", 993, "INBOX"));
    // The explicit length keeps the NUL byte and what follows it, which a plain C string would cut
    // off there.
    const QByteArray bytes("From: a@b\r\n\r\n\x00\xff body\r\n", 20);
    const QString path = MessageFiles::Write(place, 4711, bytes);
    // The file lies at folder/place/Message_<uid>.eml.
    ASSERT_EQ(path, folder + "/" + place + "/Message_4711.eml");
    EXPECT_EQ(ReadFile(path), bytes);
    // Write made both folders private to the user and the file readable and writable by the user
    // alone.
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(folder + "/" + place), 0700u);
    EXPECT_EQ(Mode(path), 0600u);
    // Written again: replaced.
    EXPECT_EQ(MessageFiles::Write(place, 4711, "new"), path);
    EXPECT_EQ(ReadFile(path), "new");

    // A folder that is a link (someone else's place) is not used.
    const QString link = root.filePath("link");
    ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere")));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), link));
    MessageFiles::SetFolderForTests(link);
    // An empty path is how Write reports that it wrote nothing.
    EXPECT_EQ(MessageFiles::Write(place, 2, "x"), "");
    EXPECT_TRUE(QDir(root.filePath("elsewhere")).isEmpty());
}

TEST_F(MessageFolder, TheSameUidOfTwoAccountsGivesTwoFiles) {
    const Account alice = MakeAccount("alice", "imap.example.org", 143, "INBOX");
    // Each of these differs from alice's account in one field, or only in how the fields split.
    const Account others[] = {
        MakeAccount("bob", "imap.example.org", 143, "INBOX"),
        MakeAccount("alice", "mail.example.net", 143, "INBOX"),
        MakeAccount("alice", "imap.example.org", 10143, "INBOX"),
        MakeAccount("alice", "imap.example.org", 143, "Archive"),
        MakeAccount("alice", "imap.example.org", 143, "inbox"),
        MakeAccount("alice@imap.example.org-143", "", 143, "INBOX"),
        MakeAccount("alic", "eimap.example.org", 143, "INBOX"),
        MakeAccount("alice", "imap.example.org", 143, "INBOX/"),
        MakeAccount("alice", "imap/example.org", 143, "INBOX"),
    };
    const QString alicePlace = MessageFiles::PlaceName(alice);
    // The same account and mailbox always has the same place; a blank around the server is no other.
    Account aliceAgain = alice;
    aliceAgain.MailServer = " imap.example.org ";
    aliceAgain.Email = "another display name";
    EXPECT_EQ(MessageFiles::PlaceName(aliceAgain), alicePlace);
    // Names whose readable parts are alike still differ.
    const QString longName(60, u'm');
    EXPECT_NE(MessageFiles::PlaceName("alice", "imap.example.org", 143, "A?B"),
              MessageFiles::PlaceName("alice", "imap.example.org", 143, "A*B"));
    EXPECT_NE(MessageFiles::PlaceName("alice", "imap.example.org", 143, longName + "1"),
              MessageFiles::PlaceName("alice", "imap.example.org", 143, longName + "2"));

    // Each pass writes both files afresh, so alice's file is replaced on every pass and must still
    // keep apart from the other account's.
    for (const Account& other : others) {
        SCOPED_TRACE((other.Gebruikersnaam + " " + other.MailServer + " " + QString::number(other.Port) +
                      " " + other.Boxname)
                         .toStdString());
        const QString otherPlace = MessageFiles::PlaceName(other);
        EXPECT_NE(otherPlace, alicePlace);
        const QString a = MessageFiles::Write(alicePlace, 1, "alice's message");
        const QString b = MessageFiles::Write(otherPlace, 1, "the other's message");
        ASSERT_FALSE(a.isEmpty());
        ASSERT_FALSE(b.isEmpty());
        EXPECT_NE(a, b);
        EXPECT_EQ(QFileInfo(a).fileName(), "Message_1.eml");
        EXPECT_EQ(QFileInfo(b).fileName(), "Message_1.eml");
        EXPECT_EQ(ReadFile(a), "alice's message");
        EXPECT_EQ(ReadFile(b), "the other's message");
        // Alice's UID 1 fetched again replaces her file only.
        EXPECT_EQ(MessageFiles::Write(alicePlace, 1, "alice's message, fetched again"), a);
        EXPECT_EQ(ReadFile(a), "alice's message, fetched again");
        EXPECT_EQ(ReadFile(b), "the other's message");
    }
}

TEST_F(MessageFolder, HostileAccountFieldsStayOneFolderInside) {
    const QString longText(1000, u'x');
    const Account hostile[] = {
        MakeAccount("../../..", "..", 143, ".."),
        MakeAccount("/etc/passwd", "a/b/c", 143, "/"),
        MakeAccount(".", "", 0, "."),
        MakeAccount("", "", 0, ""),
        MakeAccount(".hidden", "host", 143, "INBOX"),
        MakeAccount("line\nbreak\r\x1b[31m", QString(QChar(0)) + "nul", 143, "tab\there"),
        MakeAccount(QString::fromUtf8("\u202egnp.exe"), QString::fromUtf8("b\u00fccher.example"), 143,
                    QString::fromUtf8("\u65e5\u672c\u8a9e")),
        MakeAccount(longText, longText, 65535, longText),
        MakeAccount("$(touch x)", "`id`;rm -rf ~", 143, "*?[a]"),
    };
    QStringList places;
    for (const Account& account : hostile) {
        const QString place = MessageFiles::PlaceName(account);
        SCOPED_TRACE(place.toStdString());
        // A name with no slash and no leading dot is one visible entry directly in the message
        // folder, never a path going up or down; 255 bytes is the usual limit of one file name.
        EXPECT_FALSE(place.contains(u'/'));
        EXPECT_FALSE(place.startsWith(u'.'));
        EXPECT_LE(QFile::encodeName(place).size(), 255);
        // Only printable ASCII from 0x21 to 0x7e, so no blank, control character or other code
        // point reaches the file system.
        for (const QChar c : place)
            EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7f) << int(c.unicode());
        // Every field set is a different account, so their places must all differ.
        EXPECT_FALSE(places.contains(place));
        places << place;
        const QString path = MessageFiles::Write(place, 9, "message");
        ASSERT_EQ(path, folder + "/" + place + "/Message_9.eml");
        EXPECT_EQ(ReadFile(path), "message");
    }
    // Nothing but the places' folders, directly in the message folder.
    const QStringList made = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(made.size(), places.size());
    for (const QString& place : places)
        EXPECT_TRUE(made.contains(place)) << place.toStdString();
    // Nothing was written beside the message folder in the test's own temporary folder.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"msgs"});
}

TEST_F(MessageFolder, APlaceThatIsNoSingleNameIsRefused) {
    for (const QString& place :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../up"),
          QStringLiteral("a/b"), QStringLiteral("/abs"), QStringLiteral("new\nline"),
          QStringLiteral(".hidden"), QString(300, u'p')}) {
        SCOPED_TRACE(place.toStdString());
        QString error;
        // Every refused place gives an empty path and says why in the error text.
        EXPECT_EQ(MessageFiles::Write(place, 1, "x", &error), "");
        EXPECT_FALSE(error.isEmpty());
    }
    // No file was made in the temporary folder, and nothing at all inside the message folder.
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(MessageFolder, FilesADayOldGoAndTheFoldersTheyLeaveEmpty) {
    const QString one = MessageFiles::PlaceName(MakeAccount("one", "imap.example.org", 143, "INBOX"));
    const QString two = MessageFiles::PlaceName(MakeAccount("two", "imap.example.org", 143, "INBOX"));
    const QString oldOfOne = MessageFiles::Write(one, 1, "old");
    const QString oldOfTwo = MessageFiles::Write(two, 1, "old");
    const QString youngOfTwo = MessageFiles::Write(two, 2, "young");
    ASSERT_FALSE(oldOfOne.isEmpty());
    ASSERT_FALSE(youngOfTwo.isEmpty());
    MakeOld(oldOfOne);
    MakeOld(oldOfTwo);
    // A file left directly in the message folder by an earlier version.
    WriteFile(folder + "/Message_5.eml", "left over");
    MakeOld(folder + "/Message_5.eml");
    // What is not a message file, and what a link leads to, stays.
    WriteFile(folder + "/" + two + "/notes.txt", "mine");
    MakeOld(folder + "/" + two + "/notes.txt");
    ASSERT_TRUE(QDir().mkpath(root.filePath("outside")));
    WriteFile(root.filePath("outside/Message_3.eml"), "not ours");
    MakeOld(root.filePath("outside/Message_3.eml"));
    ASSERT_TRUE(QFile::link(root.filePath("outside"), folder + "/linked"));

    // Three files go: the two old message files of the places and the old one left at the top; the
    // young file, notes.txt and the file reached through the link stay.
    EXPECT_EQ(MessageFiles::RemoveOlderThan(24 * 3600), 3);
    EXPECT_FALSE(QFile::exists(oldOfOne));
    EXPECT_FALSE(QFile::exists(oldOfTwo));
    EXPECT_FALSE(QFile::exists(folder + "/Message_5.eml"));
    // Place one held only its old file, so its folder is removed too; place two still holds its
    // young file and notes.txt and keeps its folder.
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + one)); // emptied, so gone
    EXPECT_EQ(ReadFile(youngOfTwo), "young");
    EXPECT_EQ(ReadFile(folder + "/" + two + "/notes.txt"), "mine");
    EXPECT_EQ(ReadFile(root.filePath("outside/Message_3.eml")), "not ours");
    // The next message of the emptied place finds its folder again.
    EXPECT_EQ(MessageFiles::Write(one, 1, "again"), oldOfOne);
    EXPECT_EQ(Mode(folder + "/" + one), 0700u);
}

// What others may have left at the message folder's place in the temporary folder, or at an
// account's folder inside it.
struct PlantedCase {
    const char* name;
    // Makes what the case needs, given the temporary folder, the message folder's path and the
    // account folder's path; it may make none of them.
    std::function<void(const QDir& tmp, const QString& folder, const QString& place)> plant;
    // Whether Write must store the message at the account folder's Message_1.eml.
    bool written;
    bool folderUsable;                          // the message folder itself can still be had
    std::function<void(const QDir& tmp)> check; // what must be true of the outside afterwards
};

TEST(MessageFilesTest, ThingsPlantedAtTheFoldersNeverReceiveTheMessage) {
    const PlantedCase cases[] = {
        {"folder at 0777 gets 0700",
         [](const QDir&, const QString& folder, const QString&) {
             ASSERT_TRUE(QDir().mkdir(folder));
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
         },
         true, true, nullptr},
        {"folder is a symlink",
         [](const QDir& tmp, const QString& folder, const QString&) {
             ASSERT_TRUE(tmp.mkdir("elsewhere"));
             ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), folder));
         },
         false, false, [](const QDir& tmp) { EXPECT_TRUE(QDir(tmp.filePath("elsewhere")).isEmpty()); }},
        {"a file at the folder's name",
         [](const QDir&, const QString& folder, const QString&) { WriteFile(folder, "mine"); }, false, false,
         nullptr},
        {"account folder at 0777 gets 0700",
         [](const QDir&, const QString& folder, const QString& place) {
             ASSERT_TRUE(QDir().mkpath(place));
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(place).constData(), 0777), 0);
         },
         true, true, nullptr},
        {"account folder is a symlink",
         [](const QDir& tmp, const QString& folder, const QString& place) {
             ASSERT_TRUE(tmp.mkdir("elsewhere"));
             ASSERT_TRUE(QDir().mkdir(folder));
             ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), place));
         },
         false, true, [](const QDir& tmp) { EXPECT_TRUE(QDir(tmp.filePath("elsewhere")).isEmpty()); }},
        {"a file at the account folder's name",
         [](const QDir&, const QString& folder, const QString& place) {
             ASSERT_TRUE(QDir().mkdir(folder));
             WriteFile(place, "mine");
         },
         false, true, nullptr},
        {"Message_1.eml a symlink to another file",
         [](const QDir& tmp, const QString&, const QString& place) {
             ASSERT_TRUE(QDir().mkpath(place));
             WriteFile(tmp.filePath("victim"), "precious");
             ASSERT_TRUE(QFile::link(tmp.filePath("victim"), place + "/Message_1.eml"));
         },
         true, true, [](const QDir& tmp) { EXPECT_EQ(ReadFile(tmp.filePath("victim")), "precious"); }},
        {"planted regular file replaced",
         [](const QDir& tmp, const QString&, const QString& place) {
             ASSERT_TRUE(QDir().mkpath(place));
             WriteFile(tmp.filePath("victim"), "precious");
             ::chmod(QFile::encodeName(tmp.filePath("victim")).constData(), 0666);
             // A second name of an outside file: writing into it would change that file.
             ASSERT_EQ(::link(QFile::encodeName(tmp.filePath("victim")).constData(),
                              QFile::encodeName(place + "/Message_1.eml").constData()),
                       0);
         },
         true, true, [](const QDir& tmp) { EXPECT_EQ(ReadFile(tmp.filePath("victim")), "precious"); }},
    };
    // Kept in a vector so the cases that need root can be added below.
    std::vector<PlantedCase> rows(std::begin(cases), std::end(cases));
    // Only root can give a folder to another user.
    if (::geteuid() == 0) {
        // chown to another user succeeds only for root, so these two cases run only then.
        rows.push_back({"folder owned by another user",
                        [](const QDir&, const QString& folder, const QString&) {
                            ASSERT_TRUE(QDir().mkdir(folder));
                            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
                        },
                        false, false, nullptr});
        rows.push_back({"account folder owned by another user",
                        [](const QDir&, const QString&, const QString& place) {
                            ASSERT_TRUE(QDir().mkpath(place));
                            ASSERT_EQ(::chown(QFile::encodeName(place).constData(), 65534, 65534), 0);
                        },
                        false, true, nullptr});
    }
    const QString place = MessageFiles::PlaceName(MakeAccount("alice", "imap.example.org", 143, "INBOX"));
    // Kept to restore TMPDIR after the loop; isNull tells an unset variable from one set empty.
    const QByteArray saved = qgetenv("TMPDIR");
    // Each case gets its own temporary folder, removed when the pass ends, so no planting reaches
    // the next case.
    for (const PlantedCase& c : rows) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QDir tmp(root.path());
        // Set before Write, since the test expects the message folder inside this case's temporary
        // folder, named with the effective user id.
        qputenv("TMPDIR", QFile::encodeName(root.path()));
        const QString folder = tmp.filePath("vantler-messages-" + QString::number(::geteuid()));
        const QString placeFolder = folder + "/" + place;
        c.plant(tmp, folder, placeFolder);
        // An ASSERT inside plant only leaves the lambda, so the loop stops here rather than test a
        // planting that never happened.
        if (HasFatalFailure())
            break;
        QString error;
        const QString path = MessageFiles::Write(place, 1, "the message", &error);
        if (c.written) {
            EXPECT_EQ(path, placeFolder + "/Message_1.eml");
            EXPECT_EQ(ReadFile(path), "the message");
            EXPECT_EQ(Mode(folder), 0700u);
            EXPECT_EQ(Mode(placeFolder), 0700u);
            // 0600 as read by lstat shows a file of Write's own: a planted link or a second name
            // of an outside file has been replaced, not written into.
            EXPECT_EQ(Mode(path), 0600u); // a regular file of its own, not a link
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_EQ(path, "");
            // The error names the account folder when the message folder itself is usable, and the
            // message folder otherwise.
            EXPECT_TRUE(error.contains(c.folderUsable ? placeFolder : folder)) << error.toStdString();
        }
        // Folder() gives an empty string when the message folder itself cannot be had.
        EXPECT_EQ(MessageFiles::Folder(), c.folderUsable ? folder : QString());
        if (c.check)
            c.check(tmp);
    }
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

} // namespace
