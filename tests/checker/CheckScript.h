#pragma once

// What a scripted server says in the checks of the check-cycle tests: the greeting, the login
// with its mailbox list, a listing row and the logout.

#include "support/ScriptedServer.h"

#include <QByteArray>

namespace CheckScript {

inline const QByteArray Greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
inline const QByteArray Listing = "UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)\r\n";

// One row of a listing: a message from mailbox@example.org (name NIL or a quoted name).
inline QByteArray Fetch(int number, int uid, const QByteArray& name, const QByteArray& mailbox,
                        const QByteArray& subject, const QByteArray& messageId, int size = 2048) {
    return "* " + QByteArray::number(number) + " FETCH (UID " + QByteArray::number(uid) +
           " FLAGS () INTERNALDATE \"01-Jan-2024 10:00:00 +0000\" RFC822.SIZE " + QByteArray::number(size) +
           " ENVELOPE (\"Mon, 1 Jan 2024 10:00:00 +0000\" \"" + subject + "\" ((" + name + " NIL \"" +
           mailbox + "\" \"example.org\")) NIL NIL NIL NIL NIL NIL \"" + messageId + "\"))\r\n";
}

inline const QByteArray Mailboxes = "* LIST () \"/\" \"INBOX\"\r\n* LIST () \"/\" \"INBOX/Work\"\r\n";

// alice's login (the server's reply may carry capabilities) and the mailbox list; the next tag is 5.
inline void LogIn(ScriptedServer& server, const QByteArray& list = Mailboxes,
                  const QByteArray& loginReply = "1 OK done\r\n") {
    server.Send(Greeting)
        .Expect("1 LOGIN \"alice\" \"secret\"\r\n")
        .Send(loginReply)
        .Expect("2 LIST \"\" \"\"\r\n")
        .Send("* LIST (\\Noselect) \"/\" \"\"\r\n2 OK done\r\n")
        .Expect("3 NAMESPACE\r\n")
        .Send("* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n3 OK done\r\n")
        .Expect("4 LIST \"\" \"*\"\r\n")
        .Send(list + "4 OK done\r\n");
}

// LOGOUT answered with BYE and OK, then the server closes.
inline void LogOut(ScriptedServer& server, int tag) {
    const QByteArray t = QByteArray::number(tag);
    server.Expect(t + " LOGOUT\r\n").Send("* BYE bye\r\n" + t + " OK done\r\n").Close();
}

} // namespace CheckScript
