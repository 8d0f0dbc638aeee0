#pragma once

#include "checker/AccountMenuModel.h"
#include "checker/MessageTableModel.h"
#include "imap/records/MessageInfo.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// What one listing of the mailbox found, gathered while the server sends it and handed to the
// window only once the listing is complete: the rows of the message list, the account submenu's
// senders and subjects, and per message what its announcement needs. A listing cut off half way
// is dropped whole, so the window never shows half a mailbox.
class CheckListing {
public:
    struct Message {
        QByteArray key; // the seen key (see SeenKeys)
        QString name;
        QString address;
        QString subject;
        quint32 uid = 0;
    };

    // One listed message: its row, its menu entries and its announcement.
    void Add(quint32 uid, const MessageInfoPtr& info);
    // The listing is complete and its submenu starts with Browse (not for an empty mailbox).
    void SetBrowse() { myMenu.SetBrowse(); }
    // The mailbox's UID validity when it was listed: the UIDs of the rows and items are its.
    void SetValidity(quint32 validity) { myValidity = validity; }
    quint32 Validity() const { return myValidity; }

    const QList<MessageTableModel::Row>& Rows() const { return myRows; }
    const AccountMenuModel& Menu() const { return myMenu; }
    const QList<Message>& Messages() const { return myMessages; }
    qsizetype Count() const { return myRows.size(); }
    // The submenu without the given messages (deleted by the user, not yet gone from the server).
    AccountMenuModel MenuWithout(const QSet<quint32>& hidden) const;

private:
    QList<MessageTableModel::Row> myRows;
    AccountMenuModel myMenu;
    QList<Message> myMessages;
    quint32 myValidity = 0;
};
