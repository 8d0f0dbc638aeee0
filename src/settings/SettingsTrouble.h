#pragma once

#include <QString>
#include <QStringList>

// What reading the settings file found that the user must be told about, and the texts that
// tell it. Made by MyPref::ReadPreferences; the first save acts on it (MyPref).
struct SettingsTrouble {
    QString file; // the settings file
    // Why the file could not be read; empty when it could.
    QString unreadable;
    // The parts that could not be read as settings records (the rest of the file was read).
    QStringList wrongShape;
    // Where the first save moves the file before writing a new one.
    QString aside;
    // Why the file cannot be moved there (the folder is not writable); empty when it can.
    QString cannotMove;
    // The accounts (named by address, or by place when they have none) whose stored password
    // could not be deciphered.
    QStringList needPassword;

    // The file is not written over until it has been moved aside.
    bool KeepsFile() const { return !unreadable.isEmpty() || !wrongShape.isEmpty(); }

    // The message shown at start-up about the file; empty when there is nothing to say.
    QString FileMessage() const;
    // The notice about the passwords; empty when every stored password was read.
    QString PasswordNotice() const;
    static QString PasswordNoticeTitle();
};
