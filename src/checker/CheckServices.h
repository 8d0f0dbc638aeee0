#pragma once

#include "checker/MyIMAPSocket.h"

#include <QString>
#include <functional>

class AppServices;
class CheckGate;

// What a mail window needs from outside, handed in when it is made: the application (notices,
// the tray's count), sounds, opening a message file, the clock, the check's time limits and
// the gate that keeps the number of checks running at once small.
// An empty function means the desktop's own.
struct CheckServices {
    AppServices* app = nullptr;
    std::function<void(qint32 sound, const QString& file)> playSound;
    std::function<bool(const QString& path)> openFile;
    std::function<double()> now; // monotonic seconds
    CheckLimits limits;
    CheckGate* gate = nullptr; // when set, due checks wait their turn there; else they run at once

    void Notify(const QString& name, const QString& title, const QString& text, bool sticky) const;
    void KeyedNotify(const QString& key, const QString& name, const QString& title, const QString& text,
                     bool sticky) const;
    void Withdraw(const QString& key) const;
    void CountChanged() const;
    void PlaySound(qint32 sound, const QString& file) const;
    bool OpenFile(const QString& path) const;
    double Now() const;
};
