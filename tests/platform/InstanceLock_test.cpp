/*
 * Tests InstanceLock, which takes a lock file in a folder that one holder at a time can hold.
 * Result() reports Held, HeldElsewhere or Unavailable, and Error() gives the reason. The lock is
 * freed when its object is destroyed or its process ends, and child processes do not keep it.
 * OtherHolder holds the same file from another process through the flock tool. Name turns outcomes
 * into text for failure messages.
 */
#include "platform/InstanceLock.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
using Outcome = InstanceLock::Outcome;

// Gives an outcome a readable name in failure output; "?" covers any value outside the three
// cases.
const char* Name(Outcome outcome) {
    switch (outcome) {
    case Outcome::Held:
        return "Held";
    case Outcome::HeldElsewhere:
        return "HeldElsewhere";
    case Outcome::Unavailable:
        return "Unavailable";
    }
    return "?";
}

// Another process holding the lock file: flock(1) from util-linux, running its command in its
// own place (no fork), so killing it ends the only holder.
class OtherHolder {
public:
    explicit OtherHolder(const QString& path) {
        // -n makes flock fail at once instead of waiting when the file is already locked.
        process.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("--no-fork"), path,
                                                QStringLiteral("sleep"), QStringLiteral("600")});
    }
    ~OtherHolder() {
        // Only a process still running is killed; waiting afterwards lets it end before the
        // temporary folder is removed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};
} // namespace

TEST(InstanceLock, TheFirstHoldsASecondFindsItHeldAndTheNextAfterTheFirstEndsHoldsAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = std::make_unique<InstanceLock>(dir.path());
    ASSERT_EQ(first->Result(), Outcome::Held) << first->Error().toStdString();
    EXPECT_EQ(first->Path(), dir.filePath(InstanceLock::FileName()));
    const QFileInfo file(first->Path());
    EXPECT_TRUE(file.isFile());
    EXPECT_EQ(file.size(), 0);
    // stat is called directly because the check needs the exact permission bits as the system
    // holds them.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(first->Path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the lock file is the owner's alone";
    {
        // The trailing slash checks that the same folder, written differently, still meets the
        // same lock.
        InstanceLock second(dir.path() + QStringLiteral("/"));
        EXPECT_EQ(second.Result(), Outcome::HeldElsewhere) << Name(second.Result());
    }
    EXPECT_EQ(first->Result(), Outcome::Held) << "a refused second does not release the first";
    // Even from the same process, a new object sees HeldElsewhere, so the lock separates objects
    // and not only processes.
    InstanceLock stillHeld(dir.path());
    EXPECT_EQ(stillHeld.Result(), Outcome::HeldElsewhere);
    first.reset();
    InstanceLock next(dir.path());
    EXPECT_EQ(next.Result(), Outcome::Held) << Name(next.Result());
}

TEST(InstanceLock, LocksOfDifferentFoldersDoNotMeet) {
    QTemporaryDir one, two;
    ASSERT_TRUE(one.isValid() && two.isValid());
    InstanceLock a(one.path()), b(two.path());
    EXPECT_EQ(a.Result(), Outcome::Held);
    EXPECT_EQ(b.Result(), Outcome::Held);
}

// A program that is killed (kill -9, a crash) leaves no lock behind.
TEST(InstanceLock, AHolderKilledOutrightLeavesTheLockFree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OtherHolder other(dir.filePath(InstanceLock::FileName()));
    ASSERT_TRUE(other.process.waitForStarted(10000));
    // Polls because the flock process may not have locked the file yet when it has started. Each
    // probe object is destroyed at once, so probing never holds the lock itself.
    ASSERT_TRUE(
        WaitUntil([&] { return InstanceLock(dir.path()).Result() == Outcome::HeldElsewhere; }, 10000));
    ::kill(static_cast<pid_t>(other.process.processId()), SIGKILL);
    ASSERT_TRUE(other.process.waitForFinished(10000));
    InstanceLock after(dir.path());
    EXPECT_EQ(after.Result(), Outcome::Held) << Name(after.Result()) << " " << after.Error().toStdString();
}

// The program starts other programs (the mail program); they must not carry its lock on after it
// ends, or the next start would find it held.
TEST(InstanceLock, AChildStartedWhileTheLockIsHeldDoesNotKeepIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto lock = std::make_unique<InstanceLock>(dir.path());
    ASSERT_EQ(lock->Result(), Outcome::Held);
    QProcess child;
    // The child starts while the lock is held, so it would inherit any descriptor not closed on
    // exec.
    child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The lock is dropped while the child still runs; Held afterwards shows the child keeps no
    // copy.
    lock.reset();
    InstanceLock next(dir.path());
    EXPECT_EQ(next.Result(), Outcome::Held) << Name(next.Result());
    child.kill();
    child.waitForFinished(5000);
}

// What stands at the lock file's place, or a folder that is not there: the lock is unavailable
// (the program then runs without it), nothing is followed or made, and nothing blocks.
TEST(InstanceLock, AnUnusablePlaceIsUnavailableAndNothingIsFollowedOrMade) {
    struct Case {
        const char* name;
        std::function<QString(const QTemporaryDir&)> prepare; // gives the folder to lock
    } cases[] = {
        {"folder_missing", [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("gone")); }},
        {"relative_folder", [](const QTemporaryDir&) { return QStringLiteral("config"); }},
        {"empty_folder_name", [](const QTemporaryDir&) { return QString(); }},
        {"link_to_elsewhere",
         [](const QTemporaryDir& d) {
             // The link points at a file that does not exist; the check below that "target" stays
             // absent shows nothing is created through the link.
             QFile::link(d.filePath(QStringLiteral("target")), d.filePath(InstanceLock::FileName()));
             return d.path();
         }},
        {"directory",
         [](const QTemporaryDir& d) {
             QDir(d.path()).mkdir(InstanceLock::FileName());
             return d.path();
         }},
        {"fifo",
         [](const QTemporaryDir& d) {
             ::mkfifo(QFile::encodeName(d.filePath(InstanceLock::FileName())).constData(), 0600);
             return d.path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // prepare builds the odd case inside dir and gives the folder handed to InstanceLock.
        const QString folder = c.prepare(dir);
        InstanceLock lock(folder);
        EXPECT_EQ(lock.Result(), Outcome::Unavailable) << Name(lock.Result());
        EXPECT_FALSE(lock.Error().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("target")))) << "a link is not followed";
        // "config" is relative to the working directory, so a relative folder must not create a
        // lock file there.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("config/") + InstanceLock::FileName()));
    }
}
