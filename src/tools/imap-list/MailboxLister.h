#pragma once

#include "imap/engine/IMAPSocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdio>

// Walks a check's road on one connection: log in, list the mailboxes, examine the mailbox,
// list its messages (all, or the unseen ones after a search), close it and log out. Prints one
// tab-separated line per listed message and a closing count line; a failure is written to the
// error stream and ends the run with exit code 1. Like a check, a run ends when the server stays
// silent too long or the whole run takes longer than ten minutes.
class MailboxLister : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString host;
        int port = 143;
        QString user;
        QString password;
        QString mailbox; // as typed; found by its listed name in modified UTF-7 as well
        bool unseen = false;
        // How long the server may stay silent while it owes an answer, its greeting included.
        int silenceSeconds = 60;
    };

    MailboxLister(const Options& options, FILE* out, FILE* err);

    void Start();

    // A field of the output line: tabs, line ends and other control characters become blanks,
    // so a hostile subject or name cannot forge columns or lines.
    static QByteArray Field(const QString& text);
    static QByteArray Field(const QByteArray& bytes); // server bytes, read as UTF-8 when not ASCII
    // A socket error code with what it means.
    static QString SocketErrorText(int code);

signals:
    void Finished(int exitCode);

private:
    void LoggedIn();
    void ListReceived(MailboxListPtr list, bool subscribed);
    void MailboxSelected(MailboxInfoPtr info, bool examine);
    void SearchSuccessful(const QList<quint32>& numbers, bool uid);
    void MessageListed(qint32 number, quint32 uid, qint32 listType, MessageInfoPtr info);
    void ListingCompleted(qint32 listType);
    void MailboxClosed(const QByteArray& path);
    void Disconnected();
    void Fail(const QString& event, const QString& text);
    int SilenceMs() const;
    int GreetingMs() const;
    int CommandLimitMs() const;
    // What the time limit that ended the run was; empty for none.
    QString LimitText(IMAPSocket::Limit limit) const;
    // A field appended to the line in place, then `end` (a separator or the line end).
    static void AppendField(QByteArray& line, const QByteArray& bytes, char end);
    static void AppendField(QByteArray& line, const QString& text, char end);
    // The last field of a line, written out in pieces when it is long, so a huge subject is not
    // held a second time as one output line.
    void WriteLastField(QByteArray& line, const QString& text);
    static void AppendNumber(QByteArray& line, qint64 number, char end);
    // Room for `size` more bytes at the end of the line: where they go.
    static char* Grow(QByteArray& line, qsizetype size);
    // Cleans the field already written from `from` to the end of the line.
    static void CleanField(QByteArray& line, qsizetype from);
    // The same, then `end` after the field.
    static void EndField(QByteArray& line, qsizetype from, char end);

    static constexpr qsizetype PieceChars = 65536; // a longer last field is written in pieces
    static constexpr int ListingType = 2;          // UID, flags, internal date, size, envelope
    static constexpr int CommandMs = 120000;       // no command may take longer, however busy the server
    static constexpr int DeadlineMs = 600000;      // nor the whole run, whatever the server does
    static constexpr int LimitSlackMs = 1000;      // how far the limits past a long silence stand beyond it

    Options myOptions;
    FILE* myOut;
    FILE* myErr;
    IMAPSocket mySocket;
    QByteArray myPath;
    QByteArray myLine; // one output line, its capacity kept from message to message
    qint64 myListed = 0;
    bool myDone = false;
};
