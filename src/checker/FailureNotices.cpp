#include "checker/FailureNotices.h"

#include "checker/CheckServices.h"
#include "platform/SecureSocket.h"
#include "platform/ShownText.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

QString FailureNotices::FirstLine(const CheckFailure& failure) {
    switch (failure.kind) {
    case CheckFailure::LoginRefused:
    case CheckFailure::ServerRefused:
        return QString();
    case CheckFailure::GreetingRefused:
        // A failed connection, with the server's reason (busy, down for maintenance).
        return Tranlation::_Error103() + QLatin1Char('\n') + ShownText::Of(failure.text);
    case CheckFailure::MailboxMissing:
        return Tranlation::_Error4() + QLatin1String("\nMailbox: ") + failure.text;
    case CheckFailure::TimedOut:
        return Tranlation::_Error103();
    case CheckFailure::ConnectionLost:
        break;
    }
    switch (failure.code) {
    case 1:
        return Tranlation::_Error1();
    case 2:
        return Tranlation::_Error2();
    case 3:
        return Tranlation::_Error3();
    case 4:
        return Tranlation::_Error4();
    case 5:
        return Tranlation::_Error5();
    case 6:
        return Tranlation::_Error6();
    case SecureSocket::InvalidPort:
        // Only a settings file written elsewhere holds such a port; the form refuses it.
        return Tranlation::_PortOutOfRange();
    case SecureSocket::CannotConnect:
    case SecureSocket::ConnectionLost:
    case SecureSocket::ProtocolViolation:
        // A check cut off in the middle is as much a failed connection as one never made.
        return Tranlation::_Error103();
    default:
        return QString();
    }
}

QString FailureNotices::Text(const QString& firstLine, const Account& account) {
    return firstLine + QLatin1String("\nAccount: ") + account.Email + QLatin1String("\nMailserver: ") +
           account.MailServer;
}

void FailureNotices::Failed(const CheckFailure& failure, const Account& account,
                            const CheckServices& services) {
    const QString first = FirstLine(failure);
    if (first.isEmpty() || first == myLast)
        return;
    myLast = first;
    // One key per window's notices: two accounts may share an address.
    myKey = KeyPrefix() + QString::number(reinterpret_cast<quintptr>(this), 16);
    services.KeyedNotify(myKey, Tranlation::_Alerts(), Tranlation::_ServerError(), Text(first, account),
                         true);
}

void FailureNotices::Succeeded(const CheckServices& services) {
    myLast.clear();
    if (!myKey.isEmpty())
        services.Withdraw(myKey);
    myKey.clear();
}

QString FailureNotices::KeyPrefix() {
    return QStringLiteral("check-error-");
}
