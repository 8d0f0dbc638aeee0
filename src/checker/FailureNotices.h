#pragma once

#include "checker/CheckEvents.h"

#include <QString>

class Account;
struct CheckServices;

// The error notices of one account's checks: a sticky notice when a check fails for a reason the
// user must know of, not repeated while the same error persists (an episode), announced again
// after a check that went well. The account has at most one on the screen: a new one takes the
// old one's place, and a check that went well takes it off.
class FailureNotices {
public:
    // The first line of the notice for a failure, "" for one that passes silently (a refused
    // login or command is shown in a message box instead; a socket error outside the known codes
    // says nothing). A server that would not open a session is a failed connection: the line
    // carries its words.
    static QString FirstLine(const CheckFailure& failure);
    // The whole notice text: first line, the account and its server.
    static QString Text(const QString& firstLine, const Account& account);

    // Posts the notice unless this episode was told already.
    void Failed(const CheckFailure& failure, const Account& account, const CheckServices& services);
    // A check went well: the episode is over and its notice goes.
    void Succeeded(const CheckServices& services);
    // How the keys of every account's failure notices begin (a quit withdraws them all).
    static QString KeyPrefix();

private:
    QString myLast;
    QString myKey; // of the notice on the screen
};
