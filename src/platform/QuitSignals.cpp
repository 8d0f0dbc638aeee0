/*
 * Uses a self-pipe: the handler writes the signal number as one byte into a non-blocking pipe. A
 * socket notifier on the read end then runs Drain in the event loop, and Drain emits Received for
 * each byte. The pipe ends live in a namespace static because that is all the handler can reach.
 * The destructor restores the default handlers before closing the pipe, so no handler writes to a
 * closed end.
 */
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onSignal(int signo) {
    // write may change errno, and the code the signal interrupted may be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    myNotifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(myNotifier, &QSocketNotifier::activated, this, &QuitSignals::Drain);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART keeps system calls that the signal interrupts from failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
    // The end of the session: Qt would first try to close every window, and a window that only
    // hides itself would cancel the quit.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool QuitSignals::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        emit Received(0);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QuitSignals::~QuitSignals() {
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    delete myNotifier;
    for (int& fd : pipeEnds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void QuitSignals::Drain() {
    unsigned char buf[64];
    ssize_t n;
    // Reads until the non-blocking pipe is empty, since several signals may arrive before a single
    // notice.
    while ((n = ::read(pipeEnds[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit Received(buf[i]);
    }
}
