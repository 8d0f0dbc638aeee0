#pragma once

#include <QList>
#include <QString>
#include <memory>

class Alert;

// What the alert form shows: the address text, the sound row (-1: none) and the sound file
// that goes with the form.
struct AlertFormValues {
    QString Email;
    int SoundRow = 0;
    QString SoundFile;

    bool operator==(const AlertFormValues&) const = default;
};

// The alert form's edits of the alert list. A save acts on the alert with the form's address; a
// delete acts on the selected row.
class AlertForm {
public:
    static AlertFormValues Load(const Alert& alert);
    // The empty form after the list is refilled.
    static AlertFormValues Empty();

    // selectedRow: the list row of the alert the form was loaded from, -1 for none. Updates
    // that alert when the address is its own (letter case aside); otherwise updates the first
    // alert with the same address, else appends a new one, so saving another address never
    // overwrites the selected alert. An address that is empty or only blanks would match every
    // sender: nothing is saved and error says why.
    static bool Save(QList<std::shared_ptr<Alert>>& alerts, int selectedRow, const AlertFormValues& values,
                     QString* error);
    // Removes the alert of the selected row; false when the row is no alert's.
    static bool Delete(QList<std::shared_ptr<Alert>>& alerts, int selectedRow);
};
