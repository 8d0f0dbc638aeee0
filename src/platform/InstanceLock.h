#pragma once

#include <QString>

// One running program per settings folder. The lock is an advisory lock (flock) on a file in
// that folder, held while this object lives; the system drops it when the process ends in any
// way, a crash or kill -9 included, so it is never left stuck. The file itself stays, empty.
class InstanceLock {
public:
    enum class Outcome {
        Held,          // this process holds the lock
        HeldElsewhere, // another process holds it: one already runs on this folder
        Unavailable,   // the lock file could not be opened or locked (see Error)
    };

    // The lock file's name in the folder.
    static QString FileName();

    // Tries once, without waiting. folder must be an absolute path.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Outcome Result() const { return myOutcome; }
    // The lock file's path (empty when the folder was not an absolute path).
    QString Path() const { return myPath; }
    // Why the lock is unavailable, as the system said it.
    QString Error() const { return myError; }

private:
    QString myPath;
    QString myError;
    Outcome myOutcome = Outcome::Unavailable;
    int myFd = -1;
};
