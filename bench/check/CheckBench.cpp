// One whole plain check of an account by the real mail window and checking connection
// (offscreen), timed from outside by bench_measure. A timer that fires every 5 ms records how
// late it comes: the longest lateness is the longest time the event loop was blocked.
//
//   IMAP_PASSWORD=secret bench_check HOST PORT USER MAILBOX
//
// Prints "<messages> messages, longest stall <ms> ms, rows <n>, senders <n>".

#include "checker/AccountSubmenu.h"
#include "checker/IMAPWin.h"
#include "checker/MyIMAPSocket.h"
#include "settings/Account.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: IMAP_PASSWORD=... %s HOST PORT USER MAILBOX\n", argv[0]);
        return 2;
    }
    auto account = std::make_shared<Account>();
    account->Email = QStringLiteral("bench@example.org");
    account->MailServer = QString::fromLocal8Bit(argv[1]);
    account->Port = QByteArray(argv[2]).toInt();
    account->Gebruikersnaam = QString::fromLocal8Bit(argv[3]);
    account->Wachtwoord = qEnvironmentVariable("IMAP_PASSWORD");
    account->Boxname = QString::fromLocal8Bit(argv[4]);
    account->UseMsgCount = true;

    IMAPWin win;
    win.CNF = account;

    const int period = 5;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - last - period * 1000000LL);
        last = now;
    });
    clock.start();
    beat.start(period);

    bool ended = false;
    QObject::connect(&win, &IMAPWin::CheckFinished, [&] {
        ended = true;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    win.RequestCheck(true);
    app.exec();
    if (!ended || win.FirstTime) {
        std::fprintf(stderr, "the check did not complete\n");
        return 1;
    }
    win.Rows->Flush();
    std::printf("%d messages, longest stall %.1f ms, rows %d, senders %lld\n", account->MsgCount,
                qMax<qint64>(0, longest) / 1e6, win.Rows->rowCount(),
                static_cast<long long>(win.Submenu->Model().Senders().size()));
    return 0;
}
