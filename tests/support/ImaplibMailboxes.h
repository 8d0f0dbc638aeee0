#pragma once

// Header only: mailboxes made over IMAP by an independent client, Python's imaplib.

#include "support/RunPython.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Logs in over a plain connection and creates each mailbox by the name given, as IMAP writes it
// (modified UTF-7: "Entw&APw-rfe"), then appends one message to it whose subject is "in " and
// that name. "" when all went well, else what went wrong.
inline QString ImaplibCreateMailboxes(const QString& address, quint16 port, const QString& user,
                                      const QString& password, const QList<QByteArray>& names) {
    static const char* const script = R"(
import imaplib, sys
host, port, user, password = sys.argv[1:5]
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
for name in sys.argv[5:]:
    typ, data = m.create(name)
    if typ != 'OK':
        sys.exit('CREATE %s: %r' % (name, data))
    message = ('From: seed@example.org\r\nSubject: in %s\r\nMessage-ID: <%s@seed>\r\n\r\nhello\r\n'
               % (name, name)).encode()
    typ, data = m.append(name, None, None, message)
    if typ != 'OK':
        sys.exit('APPEND %s: %r' % (name, data))
m.logout()
)";
    QStringList args{address, QString::number(port), user, password};
    for (const QByteArray& name : names)
        args << QString::fromLatin1(name);
    const PythonRun run = RunPython(script, args);
    if (!run.finished)
        return QStringLiteral("imaplib did not finish");
    if (run.exitCode != 0)
        return QStringLiteral("imaplib failed: ") + QString::fromUtf8(run.err);
    return QString();
}
