#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the event loop. The handler only
// writes the signal number into a pipe; everything else happens in the loop.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // One per process; installs the handlers, which stay until the object goes.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void Received(int signalNumber);

private:
    void Drain();
    QSocketNotifier* myNotifier = nullptr;
};
