#pragma once

#include "checker/CheckServices.h"

#include <QByteArray>
#include <QString>

// Opening a fetched message: its bytes go to the message file of its account's mailbox (see
// MessageFiles), which the desktop's program for mail messages then opens. What goes wrong is
// told: no such program (the notice says where the message was kept), or a file that could not
// be written (logged for each message, told once a check for the same reason).
class MessageOpening {
public:
    explicit MessageOpening(CheckServices services);

    // place: the account's mailbox place (MessageFiles::PlaceName); account: its address.
    void Open(const QString& place, const QString& account, quint32 uid, const QByteArray& raw);
    // The check is over: the next one tells a refusal again.
    void CheckEnded() { myRefusal.clear(); }

private:
    CheckServices myServices;
    QString myRefusal; // why the last message file was refused in this check
};
