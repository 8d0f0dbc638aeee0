// Saves of the settings file that cannot be made, and a file that another program changed while
// the program ran: what is written, what is kept aside, and what the user is told.
#include "platform/TextTable.h"
#include "plist/PlistFileWriter.h"
#include "plist/plist.h"
#include "settings/MyPref.h"
#include "settings/SettingsFileAside.h"
#include "settings/Tranlation.h"
#include "support/LogCapture.h"
#include "support/PlistlibView.h"
#include "support/QtPrinters.h"
#include "support/RunPython.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

constexpr uid_t kNobody = 65534;
const char* const kFileName = "Vantler Voorkeuren.plist";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Another program's edit, made with plistlib in the file's own format: an account, an alert and
// a key of the user's own added.
void editWithPlistlib(const QString& path) {
    PythonOutput(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    data = plistlib.load(f)
binary = open(sys.argv[1], "rb").read(6) == b"bplist"
data["Accounts"].append({"Email": "added@example.org", "MailServer": "imap.example.org"})
data["Alerts"].append({"Email": "boss@", "Geluid": 4, "SoundFile": ""})
data["MyOwnKey"] = "kept by hand"
with open(sys.argv[1], "wb") as f:
    plistlib.dump(data, f, fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML)
)",
                 {path});
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A disk that is full: every write fails as write(2) does then.
class FullDisk : public PlistFileWriter {
protected:
    qint64 WriteSome(int, const char*, qint64) const override {
        errno = ENOSPC;
        return -1;
    }
};

// Sets or clears an environment variable for the lifetime of the object.
class Environment {
public:
    Environment(const char* name, const QByteArray& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), saved(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Environment() {
        if (had)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray saved;
};

class SettingsSave : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(tables.isValid());
        // A folder every user can reach, for the cases that run as another user.
        QByteArray made = QFile::encodeName(QDir::tempPath() + "/vantler-save-XXXXXX");
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        top = QFile::decodeName(made);
        ::chmod(made.constData(), 0755);
        TextTable::SetFolderForTests(tables.path());
        TextTable::SetLanguagesForTests({QStringLiteral("zz")});
        qunsetenv("VANTLER_PASSWORD_KEY");
        MyPref::Release();
    }
    void TearDown() override {
        MyPref::Release();
        MyPref::SetFileWriterForTests(nullptr);
        TextTable::SetFolderForTests(QString());
        TextTable::SetLanguagesForTests({});
        if (!top.isEmpty()) {
            // Read-only folders first get their write bit back, so that they can be emptied.
            QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), top});
            QDir(top).removeRecursively();
        }
    }
    QString at(const QString& rel) const { return top + QLatin1Char('/') + rel; }
    // A settings file at path holding one account, written as the program writes it.
    void seed(const QString& path) {
        const QString scratch = at(QStringLiteral("seed"));
        QDir().mkpath(scratch);
        {
            Environment config("XDG_CONFIG_HOME", QFile::encodeName(scratch));
            auto a = std::make_shared<Account>();
            a->Email = QStringLiteral("ann@example.org");
            a->MailServer = QStringLiteral("imap.example.org");
            MyPref::Accounts = {a};
            ASSERT_TRUE(MyPref::WritePreferences().Written());
            MyPref::Release();
        }
        ASSERT_TRUE(QFile::rename(scratch + QLatin1Char('/') + QLatin1String(kFileName), path));
    }
    // A folder of the user "nobody" holding a settings file, that its owner cannot write to.
    void MakeReadOnlyConfig(const QString& folder) {
        QDir().mkpath(folder);
        seed(folder + QLatin1Char('/') + QLatin1String(kFileName));
        ASSERT_EQ(::chown(QFile::encodeName(folder + "/" + kFileName).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }

    LogCapture log; // fixes the clock: the names set aside are known
    QTemporaryDir tables;
    QString top;
};

// The settings and the file cannot meet: every save says which file and why, once, and leaves
// what is on the disk as it was.
struct FailureCase {
    const char* name;
    // Sets the scene under top (as root) and says where the configuration folder is; a null
    // value unsets XDG_CONFIG_HOME (and HOME).
    std::function<QByteArray(SettingsSave& t)> scene;
    bool asNobody;  // root writes into read-only folders: the save runs as "nobody"
    bool fullDisk;  // writes fail as on a full disk
    QString file;   // the settings file named in the message, under top ("" for none)
    QString reason; // the reason told, with {top} for the folder
    bool fileThere; // a settings file was there before, and must be left as it was
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFailure : public SettingsSave, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailure, IsToldOnceWithTheFileAndTheReasonAndNothingOnDiskChanges) {
    const FailureCase& c = GetParam();
    if (c.asNobody && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QByteArray config = c.scene(*this);
    const QString file = c.file.isEmpty() ? QString() : at(c.file);
    const QByteArray before = file.isEmpty() ? QByteArray() : readAll(file);
    ASSERT_EQ(!before.isEmpty(), c.fileThere);
    const bool rootConfigThere = QFileInfo::exists(QStringLiteral("/.config"));
    QString reason = c.reason;
    reason.replace(QStringLiteral("{top}"), top);
    const QString expected = file.isEmpty() ? Tranlation::_NoSettingsFolder().arg(QLatin1String(kFileName))
                                            : Tranlation::_SaveFailed().arg(file, reason);

    Environment xdg("XDG_CONFIG_HOME", config);
    Environment home("HOME", config.isNull() ? QByteArray() : qgetenv("HOME"));
    if (c.fullDisk)
        MyPref::SetFileWriterForTests(std::make_shared<FullDisk>());
    // What went wrong, in one line; empty when all is as it should be.
    const auto saveAndCheck = [&]() -> QString {
        MyPref::ReadPreferences();
        auto typed = std::make_shared<Account>();
        typed->Email = QStringLiteral("typed@example.org");
        typed->Wachtwoord = QStringLiteral("typed in Preferences");
        MyPref::Accounts.append(typed);
        const SettingsSaveOutcome outcome = MyPref::WritePreferences();
        QStringList wrong;
        if (outcome.Written())
            wrong << QStringLiteral("said written");
        if (outcome.Message() != expected)
            wrong << QStringLiteral("told \"%1\"").arg(outcome.Message());
        if (!file.isEmpty() && readAll(file) != before)
            wrong << QStringLiteral("the file changed");
        return wrong.join(QStringLiteral("; "));
    };
    if (c.asNobody) {
        const auto asNobody = [&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                std::_Exit(2);
            const QString wrong = saveAndCheck();
            std::fprintf(stderr, "%s\n", wrong.isEmpty() ? "all as it should be" : qPrintable(wrong));
            std::fflush(stderr);
            std::_Exit(0);
        };
        EXPECT_EXIT(asNobody(), ::testing::ExitedWithCode(0), "all as it should be");
    } else {
        EXPECT_EQ(saveAndCheck(), QString());
    }
    if (!rootConfigThere) {
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.config"))) << "nothing made under /";
    }
    if (!file.isEmpty()) {
        EXPECT_EQ(readAll(file), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFailure,
    ::testing::Values(
        FailureCase{"read_only_folder",
                    [](SettingsSave& t) {
                        t.MakeReadOnlyConfig(t.at("config"));
                        return QFile::encodeName(t.at("config"));
                    },
                    true, false, QStringLiteral("config/Vantler Voorkeuren.plist"),
                    QStringLiteral("the folder {top}/config cannot be written to (Permission denied)"), true},
        FailureCase{"folder_is_a_link_to_a_read_only_folder",
                    [](SettingsSave& t) {
                        t.MakeReadOnlyConfig(t.at("real-config"));
                        QFile::link(t.at("real-config"), t.at("config"));
                        return QFile::encodeName(t.at("config"));
                    },
                    true, false, QStringLiteral("config/Vantler Voorkeuren.plist"),
                    QStringLiteral("the folder {top}/config cannot be written to (Permission denied)"), true},
        FailureCase{"settings_file_is_a_link_into_a_read_only_folder",
                    [](SettingsSave& t) {
                        t.MakeReadOnlyConfig(t.at("dotfiles"));
                        QDir().mkpath(t.at("config"));
                        ::chown(QFile::encodeName(t.at("config")).constData(), kNobody, kNobody);
                        QFile::link(t.at("dotfiles/Vantler Voorkeuren.plist"),
                                    t.at("config/Vantler Voorkeuren.plist"));
                        return QFile::encodeName(t.at("config"));
                    },
                    true, false, QStringLiteral("config/Vantler Voorkeuren.plist"),
                    QStringLiteral("the folder {top}/dotfiles cannot be written to (Permission denied)"),
                    true},
        FailureCase{"xdg_config_home_names_a_file",
                    [](SettingsSave& t) {
                        writeFile(t.at("a-file"), "not a folder\n");
                        return QFile::encodeName(t.at("a-file"));
                    },
                    false, false, QStringLiteral("a-file/Vantler Voorkeuren.plist"),
                    QStringLiteral("{top}/a-file is not a folder"), false},
        FailureCase{"xdg_config_home_below_a_file",
                    [](SettingsSave& t) {
                        writeFile(t.at("a-file"), "not a folder\n");
                        return QFile::encodeName(t.at("a-file/config"));
                    },
                    false, false, QStringLiteral("a-file/config/Vantler Voorkeuren.plist"),
                    QStringLiteral("{top}/a-file is not a folder"), false},
        FailureCase{"full_disk",
                    [](SettingsSave& t) {
                        QDir().mkpath(t.at("config"));
                        t.seed(t.at("config/Vantler Voorkeuren.plist"));
                        return QFile::encodeName(t.at("config"));
                    },
                    false, true, QStringLiteral("config/Vantler Voorkeuren.plist"),
                    QStringLiteral("No space left on device"), true},
        FailureCase{"no_home_and_no_xdg_config_home", [](SettingsSave&) { return QByteArray(); }, false,
                    false, QString(), QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The failed save is not the end: once the folder can be written again, the next save writes
// everything, the password typed meanwhile included.
TEST_F(SettingsSave, AfterAFailedSaveTheNextOneWritesWhatWasKeptInMemory) {
    writeFile(at("config"), "a file where the folder belongs\n");
    Environment xdg("XDG_CONFIG_HOME", QFile::encodeName(at("config")));
    MyPref::ReadPreferences();
    auto typed = std::make_shared<Account>();
    typed->Email = QStringLiteral("typed@example.org");
    typed->Wachtwoord = QStringLiteral("typed in Preferences");
    MyPref::Accounts = {typed};
    EXPECT_FALSE(MyPref::WritePreferences().Written());
    ASSERT_TRUE(QFile::remove(at("config")));
    ASSERT_TRUE(QDir().mkpath(at("config")));
    const SettingsSaveOutcome outcome = MyPref::WritePreferences();
    EXPECT_TRUE(outcome.Written());
    EXPECT_EQ(outcome.Message(), QString());
    MyPref::Release();
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 1);
    EXPECT_EQ(MyPref::Accounts[0]->Wachtwoord, QStringLiteral("typed in Preferences"));
}

// Another program (here plistlib) changed the file between our read and our save: its version is
// kept aside whole, ours is written, and the user is told where the other went. No merging.
struct ChangedCase {
    const char* name;
    bool link;      // the settings file is a link to a file elsewhere
    bool binary;    // the file is a binary property list
    bool takenName; // an entry already holds the name the file would be kept as
};
void PrintTo(const ChangedCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedFile : public SettingsSave, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedFile, IsKeptAsideByteForByteAndTheUserIsToldWhere) {
    const ChangedCase& c = GetParam();
    const QString folder = at("config");
    const QString settings = folder + "/" + kFileName;
    const QString target = c.link ? at("dotfiles/settings.plist") : settings;
    QDir().mkpath(folder);
    QDir().mkpath(at("dotfiles"));
    seed(target);
    if (c.binary)
        PythonOutput("import plistlib, sys\n"
                     "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                     "plistlib.dump(d, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)\n",
                     {target});
    if (c.link) {
        ASSERT_TRUE(QFile::link(target, settings));
    }
    Environment xdg("XDG_CONFIG_HOME", QFile::encodeName(folder));
    const QString aside = settings + ".changed-20261212-090807";
    if (c.takenName)
        writeFile(aside, "someone else's\n");

    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 1);
    editWithPlistlib(settings);
    const QByteArray theirs = readAll(settings);
    ASSERT_TRUE(theirs.contains("added@example.org") || c.binary);
    MyPref::Accounts[0]->Interval = 7; // a change of ours
    const SettingsSaveOutcome outcome = MyPref::WritePreferences();

    const QString keptAs = c.takenName ? aside + "-2" : aside;
    EXPECT_TRUE(outcome.Written());
    EXPECT_EQ(outcome.changedAside, keptAs);
    EXPECT_EQ(outcome.Message(), Tranlation::_ChangedAside().arg(settings, keptAs));
    EXPECT_EQ(readAll(keptAs), theirs) << "the other program's version, byte for byte";
    const QByteArray kept = PlistlibView(keptAs);
    EXPECT_TRUE(kept.contains("added@example.org") && kept.contains("boss@") && kept.contains("kept by hand"))
        << kept.toStdString();
    if (c.link) {
        EXPECT_EQ(QFileInfo(keptAs).symLinkTarget(), target) << "the link itself was kept";
        EXPECT_EQ(readAll(target), theirs) << "its target untouched";
    }
    if (c.takenName) {
        EXPECT_EQ(readAll(aside), "someone else's\n") << "never written over";
    }
    const QByteArray ours = PlistlibView(settings);
    EXPECT_TRUE(ours.contains("\"Interval\": 7")) << ours.toStdString();
    EXPECT_FALSE(ours.contains("added@example.org") || ours.contains("MyOwnKey")) << "not merged";
    EXPECT_TRUE(log.contains(keptAs));

    // Our own file now: the next save moves nothing.
    const QStringList entries = entriesOf(folder);
    EXPECT_TRUE(MyPref::WritePreferences().Message().isEmpty());
    EXPECT_EQ(entriesOf(folder), entries);
}

INSTANTIATE_TEST_SUITE_P(Faults, ChangedFile,
                         ::testing::Values(ChangedCase{"file_changed_by_another_program", false, false,
                                                       false},
                                           ChangedCase{"changed_file_is_a_link", true, false, false},
                                           ChangedCase{"changed_binary_file", false, true, false},
                                           ChangedCase{"name_to_keep_it_as_is_taken", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What is not a change by another program moves nothing aside: the same bytes written again
// (only the time stamp differs), a file removed meanwhile, and saves in a row.
TEST_F(SettingsSave, OnlyOtherBytesCountAsAChange) {
    const QString folder = at("config");
    const QString settings = folder + "/" + kFileName;
    QDir().mkpath(folder);
    seed(settings);
    Environment xdg("XDG_CONFIG_HOME", QFile::encodeName(folder));
    MyPref::ReadPreferences();

    // Rewritten with the same bytes and an old time stamp.
    const QByteArray same = readAll(settings);
    writeFile(settings, same);
    struct utimbuf old {
        1000000, 1000000
    };
    ASSERT_EQ(::utime(QFile::encodeName(settings).constData(), &old), 0);
    EXPECT_EQ(MyPref::WritePreferences().Message(), QString());
    EXPECT_TRUE(MyPref::WritePreferences().Message().isEmpty());
    // Removed: nothing to keep, ours is written.
    ASSERT_TRUE(QFile::remove(settings));
    EXPECT_EQ(MyPref::WritePreferences().Message(), QString());
    EXPECT_EQ(entriesOf(folder), QStringList{kFileName});

    // Made by another program where there was none at our read: kept aside.
    ASSERT_TRUE(QFile::remove(settings));
    MyPref::Release();
    MyPref::ReadPreferences();
    writeFile(settings, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n");
    EXPECT_EQ(MyPref::WritePreferences().changedAside, settings + ".changed-20261212-090807");
}

// A file found unreadable at the start is moved aside at the first save, as the user was told
// then. When it was changed since (repaired by hand), the save tells again where that version went.
TEST_F(SettingsSave, AnUnreadableFileChangedSinceTheStartIsToldWhereItWent) {
    const QString folder = at("config");
    const QString settings = folder + "/" + kFileName;
    const QString aside = settings + ".unreadable-20261212-090807";
    QDir().mkpath(folder);
    seed(at("repaired.plist"));
    const QByteArray repaired = readAll(at("repaired.plist"));
    Environment xdg("XDG_CONFIG_HOME", QFile::encodeName(folder));

    // Unchanged: nothing more to say.
    writeFile(settings, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Acc");
    MyPref::ReadPreferences();
    ASSERT_TRUE(MyPref::Trouble().KeepsFile());
    SettingsSaveOutcome outcome = MyPref::WritePreferences();
    EXPECT_TRUE(outcome.Written());
    EXPECT_EQ(outcome.Message(), QString());
    ASSERT_TRUE(QFile::remove(aside));

    // Repaired by hand after the read.
    writeFile(settings, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Acc");
    MyPref::Release();
    MyPref::ReadPreferences();
    ASSERT_TRUE(MyPref::Trouble().KeepsFile());
    writeFile(settings, repaired);
    outcome = MyPref::WritePreferences();
    EXPECT_TRUE(outcome.Written());
    EXPECT_EQ(outcome.changedAside, aside);
    EXPECT_EQ(outcome.Message(), Tranlation::_ChangedAside().arg(settings, aside));
    EXPECT_EQ(readAll(aside), repaired);
}

// A changed file that cannot be moved aside is not written over: the save fails and says so.
TEST_F(SettingsSave, AChangedFileThatCannotBeKeptAsideIsNotWrittenOver) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QString dotfiles = at("dotfiles");
    const QString folder = at("config");
    const QString settings = folder + "/" + kFileName;
    QDir().mkpath(folder);
    QDir().mkpath(dotfiles);
    seed(dotfiles + "/settings.plist");
    ASSERT_TRUE(QFile::link(dotfiles + "/settings.plist", settings));
    for (const QString& path : {dotfiles, dotfiles + "/settings.plist", folder})
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(settings).constData(), kNobody, kNobody), 0);
    Environment xdg("XDG_CONFIG_HOME", QFile::encodeName(folder));
    const auto asNobody = [&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            std::_Exit(2);
        MyPref::ReadPreferences();
        // The other program's edit, then the folder of the link made read-only by its owner.
        const QByteArray theirs =
            readAll(settings).replace("</dict>\n</plist>", "</dict>\n<!-- edited -->\n</plist>");
        writeFile(settings, theirs);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        const SettingsSaveOutcome outcome = MyPref::WritePreferences();
        const bool told = !outcome.Written() && outcome.Message().contains(settings) &&
                          outcome.Message().contains(QStringLiteral("could not be kept aside"));
        std::fprintf(stderr, "%s\n", told ? "told" : qPrintable(outcome.Message()));
        std::fprintf(stderr, "%s\n", readAll(settings) == theirs ? "kept" : "written over");
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(asNobody(), ::testing::ExitedWithCode(0), "told\nkept");
}

} // namespace
