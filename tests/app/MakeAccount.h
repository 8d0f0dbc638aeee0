#pragma once

#include "settings/Account.h"

#include <QString>
#include <memory>

// An account whose server cannot be reached (port 1) and whose checks come due only after a
// test has ended: its password and notices can be tested without any check running.
inline std::shared_ptr<Account> MakeAccount(const QString& email, const QString& password) {
    auto a = std::make_shared<Account>();
    a->Email = email;
    a->MailServer = QStringLiteral("127.0.0.1");
    a->Port = 1;
    a->Interval = 60;
    a->Wachtwoord = password;
    return a;
}
