#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the requests to quit that come from outside into one Qt signal on the event loop:
// SIGTERM, SIGINT and SIGHUP (the handler only writes the number into a pipe; everything else
// happens in the loop) and the session manager's end of the session, which reaches the
// application as a Quit event (reported as signal number 0).
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // One per process; installs the handlers, which stay until the object goes.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void Received(int signalNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Drain();
    QSocketNotifier* myNotifier = nullptr;
};
