/*
 * Joins the outcome's notices into one text with a blank line between them: the changed-aside
 * notice first, then either the no-folder notice or the save failure, never both.
 */
#include "settings/SettingsSaveOutcome.h"

#include "settings/Tranlation.h"

#include <QStringList>

QString SettingsSaveOutcome::Message() const {
    QStringList parts;
    if (!changedAside.isEmpty())
        parts << Tranlation::_ChangedAside().arg(file, changedAside);
    if (noFolder)
        parts << Tranlation::_NoSettingsFolder().arg(Tranlation::_PrefFile());
    else if (!failed.isEmpty())
        parts << Tranlation::_SaveFailed().arg(file, failed);
    return parts.join(QStringLiteral("\n\n"));
}
