#include "checker/IMAPWin.h"

#include "checker/MyIMAPSocket.h"

IMAPWin::IMAPWin(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Mail"));
}

IMAPWin::~IMAPWin() = default;

void IMAPWin::RequestCheck(bool force) {
    CheckMail(force);
}

void IMAPWin::CheckMail(bool) {}

bool IMAPWin::CheckRunning() const {
    return MySocket && MySocket->Running();
}

void IMAPWin::MessageCount(qint32, bool) {}

void IMAPWin::Notify(const MessageEnvelopePtr&, const QString&, const QString&, const QString&, quint32) {}
