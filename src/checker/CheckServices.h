#pragma once

#include "checker/MyIMAPSocket.h"

#include <QString>
#include <functional>

class AppServices;

// What a mail window needs from outside, handed in when it is made: the application (notices,
// the tray's count), sounds, opening a message file, the clock and the check's time limits.
// An empty function means the desktop's own.
struct CheckServices {
    AppServices* app = nullptr;
    std::function<void(qint32 sound, const QString& file)> playSound;
    std::function<bool(const QString& path)> openFile;
    std::function<double()> now; // monotonic seconds
    CheckLimits limits;

    void Notify(const QString& name, const QString& title, const QString& text, bool sticky) const;
    void KeyedNotify(const QString& key, const QString& name, const QString& title, const QString& text,
                     bool sticky) const;
    void Withdraw(const QString& key) const;
    void CountChanged() const;
    void PlaySound(qint32 sound, const QString& file) const;
    bool OpenFile(const QString& path) const;
    double Now() const;
};
