/*
 * Passes a mail window's notices, withdrawals and count changes to the application when one is
 * set, and drops them otherwise. Sounds, file opening and the clock use the function handed in
 * when it is set and the platform's own when it is empty.
 */
#include "checker/CheckServices.h"

#include "checker/AppServices.h"
#include "checker/CheckTimes.h"
#include "platform/DesktopLauncher.h"
#include "platform/ProjectSounds.h"

void CheckServices::Notify(const QString& name, const QString& title, const QString& text,
                           bool sticky) const {
    if (app)
        app->GrowlNotify(name, title, text, sticky);
}

void CheckServices::KeyedNotify(const QString& key, const QString& name, const QString& title,
                                const QString& text, bool sticky) const {
    if (app)
        app->KeyedNotify(key, name, title, text, sticky);
}

void CheckServices::Withdraw(const QString& key) const {
    if (app)
        app->Withdraw(key);
}

void CheckServices::CountChanged() const {
    if (app)
        app->DisplMsgCount();
}

void CheckServices::PlaySound(qint32 sound, const QString& file) const {
    if (playSound)
        playSound(sound, file);
    else if ((sound >= 1 && sound <= 12) || sound == 14)
        ProjectSounds::Play(sound, file);
}

bool CheckServices::OpenFile(const QString& path) const {
    return openFile ? openFile(path) : DesktopLauncher::OpenFile(path);
}

double CheckServices::Now() const {
    return now ? now() : CheckTimes::Now();
}
