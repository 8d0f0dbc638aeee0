/*
 * Turns each listed message into a table row, a menu entry and a message record, so that
 * MenuWithout can later rebuild the menu with some UIDs left out.
 */
#include "checker/CheckListing.h"

#include "checker/MessageTexts.h"
#include "checker/SeenKeys.h"

void CheckListing::Add(quint32 uid, const MessageInfoPtr& info) {
    // A null info adds nothing to any of the three lists, so they stay in step.
    if (!info)
        return;
    const MessageEnvelopePtr env = info->Envelope();
    const MessageTexts::Sender sender = MessageTexts::SenderOf(env ? env->FromAddress() : nullptr);
    const QString subject = MessageTexts::CleanSubject(env ? env->Subject() : QString());
    MessageTableModel::Row row;
    row.size = MessageTexts::SizeText(info->Size());
    row.name = sender.name;
    row.address = sender.address;
    row.subject = subject;
    row.uid = uid;
    row.bytes = MessageTexts::SizeBytes(row.size);
    myRows.append(std::move(row));
    myMenu.Add(sender.name, sender.address, subject, uid);
    const QByteArray key =
        env ? SeenKeys::KeyOf(env->MessageID(), env->Date(), uid) : SeenKeys::KeyOf({}, {}, uid);
    myMessages.append({key, sender.name, sender.address, subject, uid});
}

AccountMenuModel CheckListing::MenuWithout(const QSet<quint32>& hidden) const {
    AccountMenuModel menu;
    for (const Message& message : myMessages)
        if (!hidden.contains(message.uid))
            menu.Add(message.name, message.address, message.subject, message.uid);
    // Browse is carried over from the full menu, even when every message is hidden.
    if (myMenu.HasBrowse())
        menu.SetBrowse();
    return menu;
}
