/*
 * Writes a fetched message to its file through MessageFiles and has the services open the path; a
 * refused write is logged each time but notified only when its reason differs from the last.
 */
#include "checker/MessageOpening.h"

#include "checker/MessageFiles.h"
#include "platform/SystemLog.h"
#include "settings/Tranlation.h"

MessageOpening::MessageOpening(CheckServices services) : myServices(std::move(services)) {}

void MessageOpening::Open(const QString& place, const QString& account, quint32 uid, const QByteArray& raw) {
    QString why;
    const QString path = MessageFiles::Write(place, uid, raw, &why);
    if (!path.isEmpty()) {
        // Opening failures leave myRefusal alone; the notice names the path where the message was
        // kept.
        if (!myServices.OpenFile(path))
            myServices.Notify(Tranlation::_Algemeen(), account, Tranlation::_NoMailProgram().arg(path),
                              false);
        return;
    }
    SystemLog::Write(QStringLiteral("Vantler: %1: message %2 not opened: %3").arg(account).arg(uid).arg(why));
    // Several messages of one check fail alike: one notice says it.
    if (why == myRefusal)
        return;
    myRefusal = why;
    myServices.Notify(Tranlation::_Alerts(), Tranlation::_CannotOpen(),
                      why + QLatin1String("\nAccount: ") + account, true);
}
