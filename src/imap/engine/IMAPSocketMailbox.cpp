// Mailbox commands: LIST, LSUB, SELECT and EXAMINE, CLOSE, EXPUNGE, CHECK, NOOP, CREATE, DELETE,
// RENAME, SUBSCRIBE, UNSUBSCRIBE and STATUS, each with the completion that raises its event.

#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPSocket.h"

using IMAPModule::Guard;

namespace {

// A path as shown in a progress text: between double quotes, not escaped.
QString shown(const QByteArray& path) {
    // Decoded as UTF-8 and put between double quotes with nothing escaped, so a name holding a
    // quote reads ambiguously; in this file the result only goes into ProgressChange texts and
    // never onto the wire, where QuotePath builds the argument.
    return QLatin1Char('"') + QString::fromUtf8(path) + QLatin1Char('"');
}

} // namespace

// The one way a command is refused before anything is written: a log line, then ProtocolError
// with a text that says it was not sent, so a caller waiting for the command's event hears of it.
void IMAPSocket::Refuse(const char* where, const QByteArray& verb, const QByteArray& parameters,
                        const QString& reason) {
    // The "Not sent: " prefix lets a listener tell a refusal apart from a server's NO or BAD,
    // whose text Failed passes on as the server wrote it.
    const QString text = QStringLiteral("Not sent: ") + reason;
    Notice(where, QString::fromLatin1(verb) + QStringLiteral(" ") + text);
    // The parameters reported are the caller's, unquoted, because the refusal comes before any
    // quoting succeeds; no status or field of the connection has changed at this point.
    emit ProtocolError(verb, parameters, text);
}

// A quoted argument; false (after a refusal) when the text cannot be a quoted string.
bool IMAPSocket::QuotePath(const char* where, const QByteArray& verb, const QByteArray& path, bool escape,
                           QByteArray& quoted) {
    // A quoted string cannot carry these bytes however it is escaped, so they are checked first; a
    // name such as "Inbox" followed by CR LF and more text is refused here and nothing is written.
    if (IMAPModule::HoldsLineBreakOrNul(path)) {
        Refuse(where, verb, path, QStringLiteral("a mailbox name cannot hold CR, LF or NUL."));
        return false;
    }
    // Every caller in these files passes escape as true.
    quoted = IMAPModule::Quote(path, escape);
    return true;
}

// The tagged reply was not OK: ProtocolError with what was sent and the server's words.
bool IMAPSocket::Failed(const IMAPResponsePtr& response) {
    // OK means nothing to report, and the caller goes on to emit its own success event; any other
    // state (NO or BAD) emits ProtocolError and returns true, so each completion returns at once
    // and no success event follows a failure.
    if (response->IsOK())
        return false;
    // The kept command and parameters are reported, not the reply's tag, so the listener sees the
    // verb and arguments that were asked for next to the server's text.
    emit ProtocolError(myCommand, myParameters, QString::fromUtf8(response->Text()));
    return true;
}

void IMAPSocket::ListMailboxes(const QByteArray& reference, const QByteArray& pattern) {
    Guard("IMAPSocket.ListMailboxes", [&] {
        // An empty reference falls back to myRoot: ListMailboxes("", "%") lists the level under
        // the connection's root rather than the server's top level.
        const QByteArray ref = reference.isEmpty() ? myRoot : reference;
        QByteArray quotedRef, quotedPattern;
        // Both arguments pass QuotePath before any state changes; with ||, a refused reference
        // stops before the pattern is checked, so one call yields at most one ProtocolError.
        if (!QuotePath("IMAPSocket.ListMailboxes", "LIST", ref, true, quotedRef) ||
            !QuotePath("IMAPSocket.ListMailboxes", "LIST", pattern, true, quotedPattern))
            return;
        // ProcessList compares this status key to tell a LIST completion from an LSUB one.
        UpdateStatus("LIST");
        emit ProgressChange(QStringLiteral("Getting Mailbox List..."));
        // A new empty list replaces the held pointer before sending, so a list that an earlier
        // ListReceived handed out, which a handler may still share, is not touched by this
        // command.
        myList = std::make_shared<MailboxList>();
        Send("LIST", {quotedRef, quotedPattern});
    });
}

void IMAPSocket::ListSubscribed(const QByteArray& reference, const QByteArray& pattern) {
    Guard("IMAPSocket.ListSubscribed", [&] {
        const QByteArray ref = reference.isEmpty() ? myRoot : reference;
        QByteArray quotedRef, quotedPattern;
        if (!QuotePath("IMAPSocket.ListSubscribed", "LSUB", ref, true, quotedRef) ||
            !QuotePath("IMAPSocket.ListSubscribed", "LSUB", pattern, true, quotedPattern))
            return;
        // "LSUB" here makes ProcessList report its list with the second argument true.
        UpdateStatus("LSUB");
        emit ProgressChange(QStringLiteral("Listing Subscribed Mailboxes..."));
        myList = std::make_shared<MailboxList>();
        Send("LSUB", {quotedRef, quotedPattern});
    });
}

void IMAPSocket::SelectMailbox(const QByteArray& path, bool readOnly) {
    Guard("IMAPSocket.SelectMailbox", [&] {
        // Only the verb differs between the two forms; the status key is "SELECT" for both, and
        // ProcessSelect tells them apart by comparing the kept command with "EXAMINE".
        const QByteArray verb = readOnly ? "EXAMINE" : "SELECT";
        QByteArray quoted;
        if (!QuotePath("IMAPSocket.SelectMailbox", verb, path, true, quoted))
            return;
        UpdateStatus("SELECT");
        emit ProgressChange(QStringLiteral("Selecting Mailbox ") + shown(path));
        // The record is made before sending, so ProcessSelect has something to parse the reply
        // into; if it is missing, ProcessSelect throws NilObjectException.
        myInfo = std::make_shared<MailboxInfo>(path, myDelimiter);
        Send(verb, {quoted});
    });
}

void IMAPSocket::CloseMailbox() {
    Guard("IMAPSocket.CloseMailbox", [&] {
        UpdateStatus("CLOSE");
        emit ProgressChange(QStringLiteral("Closing Mailbox..."));
        // CLOSE takes no argument; ProcessClose zeroes the counters and clears myMailbox after its
        // event.
        Send("CLOSE", {});
    });
}

void IMAPSocket::ExpungeMessages() {
    Guard("IMAPSocket.ExpungeMessages", [&] {
        UpdateStatus("EXPUNGE");
        emit ProgressChange(QStringLiteral("Expunging Messages..."));
        // The plain form sends EXPUNGE with no argument and so covers every message marked
        // \Deleted in the selected mailbox; the overload below limits it to the given UIDs.
        Send("EXPUNGE", {});
    });
}

void IMAPSocket::ExpungeMessages(const QList<quint32>& uids) {
    Guard("IMAPSocket.ExpungeMessages", [&] {
        // Consecutive UIDs collapse into ranges: {3, 4, 5, 9} gives "3:5,9"; an empty list gives
        // "", which CheckSet refuses before anything is sent.
        const QByteArray set = NumberList(uids);
        if (!CheckSet("IMAPSocket.ExpungeMessages", "UID EXPUNGE", set))
            return;
        UpdateStatus("EXPUNGE");
        emit ProgressChange(QStringLiteral("Expunging Messages..."));
        // An empty rest makes SendSet send the set alone, and a long set is split into parts as
        // for FETCH or STORE.
        SendSet("UID EXPUNGE", set, QByteArray());
    });
}

void IMAPSocket::CheckMailbox() {
    Guard("IMAPSocket.CheckMailbox", [&] {
        UpdateStatus("CHECK");
        // myMailbox is the path ProcessSelect stored; with no mailbox selected the text shows ""
        // as the name.
        emit ProgressChange(QStringLiteral("Checking Mailbox ") + shown(myMailbox));
        Send("CHECK", {});
    });
}

void IMAPSocket::Noop() {
    Guard("IMAPSocket.Noop", [&] {
        UpdateStatus("NOOP");
        emit ProgressChange(QStringLiteral("Nooping..."));
        Send("NOOP", {});
    });
}

// CREATE, DELETE, SUBSCRIBE and UNSUBSCRIBE: one path, kept for the completion event.
void IMAPSocket::StartSimple(const char* where, const QByteArray& key, const QString& progress,
                             const QByteArray& verb, const QByteArray& path) {
    // Shared by the four one-path commands; where, key, progress and verb only change the log
    // name, status key, progress text and command word.
    Guard(where, [&] {
        QByteArray quoted;
        if (!QuotePath(where, verb, path, true, quoted))
            return;
        UpdateStatus(key);
        emit ProgressChange(progress + shown(path));
        // myPath is written only after quoting succeeded, so a refused command leaves the previous
        // value; the four completions read it, and ProcessDelete also compares it with the
        // selected mailbox.
        myPath = path;
        Send(verb, {quoted});
    });
}

void IMAPSocket::CreateMailbox(const QByteArray& path) {
    StartSimple("IMAPSocket.CreateMailbox", "CREATE", QStringLiteral("Creating Mailbox "), "CREATE", path);
}

void IMAPSocket::DeleteMailbox(const QByteArray& path) {
    StartSimple("IMAPSocket.DeleteMailbox", "DELETE", QStringLiteral("Deleting Mailbox "), "DELETE", path);
}

void IMAPSocket::SubscribeMailbox(const QByteArray& path) {
    StartSimple("IMAPSocket.SubscribeMailbox", "SUBSCRIBE", QStringLiteral("Subscribing to Mailbox "),
                "SUBSCRIBE", path);
}

void IMAPSocket::UnsubscribeMailbox(const QByteArray& path) {
    StartSimple("IMAPSocket.UnsubscribeMailbox", "UNSUBSCRIBE", QStringLiteral("Unsubscribing to Mailbox "),
                "UNSUBSCRIBE", path);
}

void IMAPSocket::RenameMailbox(const QByteArray& oldPath, const QByteArray& newPath) {
    Guard("IMAPSocket.RenameMailbox", [&] {
        QByteArray quotedOld, quotedNew;
        if (!QuotePath("IMAPSocket.RenameMailbox", "RENAME", oldPath, true, quotedOld) ||
            !QuotePath("IMAPSocket.RenameMailbox", "RENAME", newPath, true, quotedNew))
            return;
        UpdateStatus("RENAME");
        emit ProgressChange(QStringLiteral("Renaming Mailbox ") + shown(oldPath));
        // Both names are kept because MailboxRenamed reports the old and the new path; a refusal
        // of either name leaves both fields as they were.
        myPath = oldPath;
        myName = newPath;
        Send("RENAME", {quotedOld, quotedNew});
    });
}

void IMAPSocket::GetMailboxStatus(const QByteArray& path) {
    Guard("IMAPSocket.GetMailboxStatus", [&] {
        QByteArray quoted;
        if (!QuotePath("IMAPSocket.GetMailboxStatus", "STATUS", path, true, quoted))
            return;
        UpdateStatus("STATUS");
        emit ProgressChange(QStringLiteral("Getting Mailbox Status for ") + shown(path));
        // The attribute list is fixed; ProcessStatus emits whatever myMailboxStatus holds when the
        // tagged OK arrives.
        Send("STATUS", {quoted, "(MESSAGES RECENT UIDNEXT UIDVALIDITY UNSEEN)"});
    });
}

void IMAPSocket::ProcessList(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessList", [&] {
        if (Failed(response))
            return;
        // The second argument is true for any status other than "LIST", which here means an LSUB
        // completion.
        emit ListReceived(myList, myStatus != "LIST");
    });
}

void IMAPSocket::ProcessSelect(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessSelect", [&] {
        if (!response->IsOK()) {
            // The server has deselected the previous mailbox: so does the connection.
            myMailbox.clear();
            myCount = 0;
            myRecent = 0;
            // Called only for its ProtocolError: the reply is known not to be OK here, so the
            // result is always true and needs no test.
            Failed(response);
            return;
        }
        // A local copy of the shared pointer keeps the record alive while handlers run, even if
        // one of them starts another SELECT that replaces myInfo.
        MailboxInfoPtr info = myInfo;
        if (!info)
            throw NilObjectException(QStringLiteral("no mailbox record for the selection"));
        info->Parse(response);
        // The selected path comes from the parsed record, not from the argument of the call;
        // CheckMailbox shows it and ProcessDelete compares against it.
        myMailbox = info->Path();
        emit MailboxSelected(info, myCommand == "EXAMINE");
    });
}

void IMAPSocket::ProcessClose(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessClose", [&] {
        if (Failed(response))
            return;
        // The counters are zeroed before the event, so handlers see an empty mailbox; the path is
        // cleared only afterwards, as the note below explains.
        myCount = 0;
        myRecent = 0;
        // The handler still sees the closed mailbox as current; a SELECT it starts cannot
        // complete before the handler returns, so clearing afterwards undoes nothing of it.
        emit MailboxClosed(myMailbox);
        myMailbox.clear();
    });
}

void IMAPSocket::ProcessExpunge(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessExpunge", [&] {
        if (Failed(response))
            return;
        emit ExpungeSuccessful(myDeleted);
    });
}

void IMAPSocket::ProcessCheck(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessCheck", [&] {
        if (Failed(response))
            return;
        emit CheckSuccessful();
    });
}

void IMAPSocket::ProcessNoop(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessNoop", [&] {
        if (Failed(response))
            return;
        emit NoopSuccessful();
    });
}

void IMAPSocket::ProcessCreate(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessCreate", [&] {
        // Worked out before Failed, from the path as it was sent; only the first byte of the
        // delimiter counts: with delimiter "/", "Work/" gives true and "Work" gives false, and an
        // empty delimiter always gives false.
        const bool endsWithDelimiter = !myDelimiter.isEmpty() && myPath.endsWith(myDelimiter.left(1));
        if (Failed(response))
            return;
        emit MailboxCreated(myPath, endsWithDelimiter);
    });
}

void IMAPSocket::ProcessDelete(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessDelete", [&] {
        if (Failed(response))
            return;
        // The emptiness test stops an empty myPath from matching when nothing is selected;
        // deleting the selected mailbox clears the selection and its counters before
        // MailboxDeleted is emitted.
        if (!myMailbox.isEmpty() && myPath == myMailbox) {
            myMailbox.clear();
            myCount = 0;
            myRecent = 0;
        }
        emit MailboxDeleted(myPath);
    });
}

void IMAPSocket::ProcessRename(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessRename", [&] {
        if (Failed(response))
            return;
        // myPath and myName hold the old and new names that RenameMailbox stored.
        emit MailboxRenamed(myPath, myName);
    });
}

void IMAPSocket::ProcessSubscribe(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessSubscribe", [&] {
        if (Failed(response))
            return;
        emit MailboxSubscribed(myPath);
    });
}

void IMAPSocket::ProcessUnsubscribe(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessUnsubscribe", [&] {
        if (Failed(response))
            return;
        emit MailboxUnsubscribed(myPath);
    });
}

void IMAPSocket::ProcessStatus(const IMAPResponsePtr& response) {
    Guard("IMAPSocket.ProcessStatus", [&] {
        if (Failed(response))
            return;
        emit StatusReceived(myMailboxStatus);
    });
}
