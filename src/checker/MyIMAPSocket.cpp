#include "checker/MyIMAPSocket.h"

#include "checker/IMAPWin.h"

MyIMAPSocket::MyIMAPSocket(IMAPWin* w) : IMAPSocket(w), Parent(w) {}

MyIMAPSocket::~MyIMAPSocket() = default;

void MyIMAPSocket::Connect() {
    myRunning = true;
    IMAPSocket::Connect();
}

void MyIMAPSocket::SetWatchdog(int, int) {}
