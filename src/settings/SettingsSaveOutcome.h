#pragma once

#include <QString>

// What one save of the settings did that the user must hear of: why the file was not written,
// or where a version that another program had written was kept before ours replaced it.
struct SettingsSaveOutcome {
    QString file; // the settings file
    // Neither HOME nor XDG_CONFIG_HOME is set: there is no folder for the file, nothing was written.
    bool noFolder = false;
    // Why the file was not written; empty when it was.
    QString failed;
    // Where the file went that another program changed while we ran; empty when nothing moved.
    QString changedAside;

    bool Written() const { return !noFolder && failed.isEmpty(); }
    // What to tell the user, in one text; empty when there is nothing to say.
    QString Message() const;
};
