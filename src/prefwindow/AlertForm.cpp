#include "prefwindow/AlertForm.h"

#include "prefwindow/PrefChoices.h"
#include "settings/Alert.h"
#include "settings/Tranlation.h"

AlertFormValues AlertForm::Load(const Alert& alert) {
    return AlertFormValues{alert.Email, PrefChoices::AlertSoundRow(alert.Geluid), alert.SoundFile};
}

AlertFormValues AlertForm::Empty() {
    return AlertFormValues{QString(), 0, QString()};
}

bool AlertForm::Save(QList<std::shared_ptr<Alert>>& alerts, int selectedRow, const AlertFormValues& values,
                     QString* error) {
    if (values.Email.trimmed().isEmpty()) {
        if (error)
            *error = Tranlation::_AlertNeedsAddress();
        return false;
    }
    // Alerts are known by their address, compared as the announcement matches senders (case
    // ignored): the selected alert is updated only when the address is still its own; another
    // address updates the alert that has it, or adds one.
    const auto sameAddress = [&values](const std::shared_ptr<Alert>& alert) {
        return alert && alert->Email.compare(values.Email, Qt::CaseInsensitive) == 0;
    };
    std::shared_ptr<Alert> target;
    if (selectedRow >= 0 && selectedRow < alerts.size() && sameAddress(alerts[selectedRow])) {
        target = alerts[selectedRow];
    } else {
        for (const auto& alert : alerts) {
            if (sameAddress(alert)) {
                target = alert;
                break;
            }
        }
    }
    if (!target) {
        target = std::make_shared<Alert>();
        alerts.append(target);
    }
    target->Email = values.Email;
    target->Geluid = PrefChoices::AlertSoundFromRow(values.SoundRow);
    target->SoundFile = values.SoundFile;
    return true;
}

bool AlertForm::Delete(QList<std::shared_ptr<Alert>>& alerts, int selectedRow) {
    if (selectedRow < 0 || selectedRow >= alerts.size())
        return false;
    alerts.removeAt(selectedRow);
    return true;
}
