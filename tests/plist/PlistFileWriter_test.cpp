// Saving a property-list file whole or not at all: a full disk, a kill part way through, and
// the hidden files a kill leaves, which the next load removes (those names only).
#include "PlistTestTools.h"
#include "plist/PlistFileWriter.h"
#include "plist/plist.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PlistTestTools;

namespace {

// The bytes go to /dev/full instead of the hidden file: every write fails with the kernel's
// own ENOSPC, as on a full disk, while the hidden file itself is real.
class FullDiskWriter : public PlistFileWriter {
protected:
    qint64 WriteSome(int, const char* data, qint64 size) const override {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0)
            return -1;
        const qint64 n = ::write(full, data, size_t(size));
        const int error = errno;
        ::close(full);
        errno = error;
        return n;
    }
};

// Writes a little, then the process is killed, as by a shutdown in the middle of a save.
class KilledWriter : public PlistFileWriter {
protected:
    qint64 WriteSome(int fd, const char* data, qint64 size) const override {
        const qint64 n = PlistFileWriter::WriteSome(fd, data, qMin<qint64>(size, 64));
        ::kill(::getpid(), SIGKILL);
        return n;
    }
};

bool writeText(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// In a user and mount namespace of its own (no privilege needed where the system allows
// them), mounts a small memory file system on folder. False when that is not possible here.
bool mountSmallFileSystem(const QString& folder) {
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray gid = QByteArray::number(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    writeText("/proc/self/setgroups", "deny");
    if (!writeText("/proc/self/uid_map", uid + ' ' + uid + " 1") ||
        !writeText("/proc/self/gid_map", gid + ' ' + gid + " 1"))
        return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount("vantler-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
}

class PlistSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("Settings.plist"));
        ASSERT_TRUE(WriteFile(file,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                              "<dict>\n\t<key>Name</key>\n\t<string>old</string>\n</dict>\n</plist>\n"));
        before = ReadFile(file);
    }
    QStringList entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    LogCapture log;
    QTemporaryDir dir;
    QString file;
    QByteArray before;
};

} // namespace

TEST_F(PlistSave, AFullDiskIsLoggedAsSuchAndLeavesTheOldFile) {
    plist f(file, file, std::make_shared<FullDiskWriter>());
    ASSERT_FALSE(f.error) << f.errorMessage.toStdString();
    f.root->SetString(QStringLiteral("Name"), QStringLiteral("new"));
    log.clear();
    EXPECT_FALSE(f.Save());
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.errorMessage, QStringLiteral("Could not write file: ") + file);
    EXPECT_EQ(log.bodies(), QStringList{QStringLiteral(" plist error: Could not write file: ") + file +
                                        QStringLiteral(" (No space left on device)")})
        << "not \"Writing canceled by application\"";
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Settings.plist")}) << "the hidden file is removed";
}

// The same on a real file system that is full, where the system lets a test mount one.
TEST_F(PlistSave, ASaveOntoAFullFileSystemIsLoggedAsSuchAndLeavesTheOldFile) {
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("small")));
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        auto report = [&](const QString& text, int code) {
            const QByteArray bytes = text.toUtf8();
            (void)!::write(pipe[1], bytes.constData(), size_t(bytes.size()));
            ::_exit(code);
        };
        if (!mountSmallFileSystem(small))
            report(QStringLiteral("no small file system can be mounted here: ") +
                       QString::fromLocal8Bit(std::strerror(errno)),
                   77);
        const QString p = small + QStringLiteral("/Settings.plist");
        if (!QFile::copy(file, p))
            report(QStringLiteral("could not copy the settings file"), 1);
        QFile filler(small + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            report(QStringLiteral("no filler"), 1);
        while (filler.write(QByteArray(4096, 'x')) > 0) {
        }
        filler.close();
        LogCapture captured;
        plist f(p);
        f.root->SetString(QStringLiteral("Name"), QString(100000, QLatin1Char('n')));
        const bool saved = f.Save();
        QStringList result;
        result << (saved ? QStringLiteral("saved") : f.errorMessage.mid(0, 22)) << captured.bodies()
               << QString::fromLatin1(ReadFile(p) == before ? "old file kept" : "old file changed")
               << QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        report(result.join(QLatin1Char('|')).replace(p, QStringLiteral("FILE")), 0);
    }
    ::close(pipe[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << said.toStdString();
    ASSERT_EQ(WEXITSTATUS(status), 0) << said.toStdString();
    EXPECT_EQ(QString::fromUtf8(said),
              QStringLiteral("Could not write file: |"
                             " plist error: Could not write file: FILE (No space left on device)|"
                             "old file kept|Settings.plist|filler"));
}

TEST_F(PlistSave, AKilledSaveLeavesTheOldFileAndTheNextLoadRemovesOnlyItsHiddenFiles) {
    // Names like the hidden files of a save that are not: each must stay.
    const QStringList others = {
        QStringLiteral(".Settings.plist.saving.abc12"),   QStringLiteral(".Settings.plist.saving.abc1234"),
        QStringLiteral("Settings.plist.saving.abc123"),   QStringLiteral(".Other.plist.saving.abc123"),
        QStringLiteral(".Settings.plist.backup"),         QStringLiteral("Settings.plist.abc123"),
        QStringLiteral(".Settings.plist.saving.abc123~"), QStringLiteral(".Settings.plistx.saving.abc123"),
    };
    for (const QString& name : others)
        ASSERT_TRUE(WriteFile(dir.filePath(name), "the user's own"));
    // A link and a folder of the right shape are not files of a save either.
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(WriteFile(target, "kept"));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral(".Settings.plist.saving.link12"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".Settings.plist.saving.fold12")));
    const QStringList kept = entries();

    const int kills = 3;
    for (int i = 0; i < kills; ++i) {
        const std::optional<int> status = RunInChild([&] {
            // No load in between: each kill leaves its own hidden file.
            plist f(file, file, std::make_shared<KilledWriter>());
            f.root->SetString(QStringLiteral("Name"), QStringLiteral("never saved"));
            f.Save();
        });
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "status " << *status;
    }
    // The next kill removes the earlier ones at its load; start from what they left.
    const QStringList left = entries();
    ASSERT_EQ(left.size(), kept.size() + 1) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadFile(file), before);

    log.clear();
    plist f(file);
    EXPECT_FALSE(f.error) << f.errorMessage.toStdString();
    EXPECT_EQ(f.root->GetString(QStringLiteral("Name")), QStringLiteral("old"));
    EXPECT_EQ(entries(), kept);
    EXPECT_TRUE(log.contains(QStringLiteral("removed 1 temporary files")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(ReadFile(target), "kept");
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(entries(), kept);
}

TEST_F(PlistSave, ALinkedSettingsFileStaysALinkAndItsTargetIsReplaced) {
    const QString real = dir.filePath(QStringLiteral("real.plist"));
    ASSERT_TRUE(QFile::rename(file, real));
    ASSERT_TRUE(QFile::link(real, file));
    plist f(file);
    f.root->SetString(QStringLiteral("Name"), QStringLiteral("new"));
    ASSERT_TRUE(f.Save()) << f.errorMessage.toStdString();
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_TRUE(ReadFile(real).contains("<string>new</string>"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Settings.plist"), QStringLiteral("real.plist")}));
}
