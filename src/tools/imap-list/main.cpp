// imap-list HOST PORT USER MAILBOX [--unseen] [--silence SECONDS] | --help
// Lists a mailbox through the IMAP kit: one tab-separated line per message (UID, flags, size,
// internal date, sender, decoded subject), then the count. The password comes from the
// environment variable IMAP_PASSWORD, never from the command line, where other users of the
// machine could read it.

#include "MailboxLister.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Asked for, the usage goes to stdout with exit code 0; after a wrong argument, to stderr with 2.
int usage(std::FILE* to = stderr) {
    std::fprintf(
        to,
        "usage: IMAP_PASSWORD=... imap-list HOST PORT USER MAILBOX [--unseen] [--silence SECONDS]\n"
        "  --silence: how long the server may stay silent while it owes an answer, its greeting included\n"
        "             (1 to 300, default 60)\n"
        "  -h, --help: this text\n");
    return to == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return usage(stdout);
    MailboxLister::Options options;
    options.unseen = args.removeAll(QStringLiteral("--unseen")) > 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--silence")); at >= 0) {
        bool ok = false;
        options.silenceSeconds = at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
        if (!ok || options.silenceSeconds < 1 || options.silenceSeconds > 300)
            return usage();
        args.remove(at, 2);
    }
    // An option it does not know would otherwise be taken for a host, a user or a mailbox.
    if (args.size() != 4 || args[0].startsWith(QLatin1Char('-')) ||
        std::any_of(args.cbegin(), args.cend(),
                    [](const QString& arg) { return arg.startsWith(QStringLiteral("--")); }))
        return usage();
    bool ok = false;
    options.host = args[0];
    options.port = args[1].toInt(&ok);
    if (!ok || options.port <= 0 || options.port > 65535)
        return usage();
    options.user = args[2];
    options.mailbox = args[3];
    const char* password = std::getenv("IMAP_PASSWORD");
    if (!password) {
        std::fprintf(stderr, "imap-list: set the password in the environment variable IMAP_PASSWORD\n");
        return 2;
    }
    options.password = QString::fromUtf8(password);

    // Full buffering: a listing of a large mailbox is many short lines.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    MailboxLister lister(options, stdout, stderr);
    QObject::connect(
        &lister, &MailboxLister::Finished, &app, [&app](int code) { app.exit(code); }, Qt::QueuedConnection);
    lister.Start();
    return app.exec();
}
