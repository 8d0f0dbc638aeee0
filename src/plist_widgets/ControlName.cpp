/*
 * Derives a control's store keys from its objectName and a dynamic property on the control that
 * holds its number in a group.
 */
#include "plist_widgets/ControlName.h"

#include <QObject>
#include <QVariant>

QString ControlName::Name(const QObject& control) {
    return control.objectName();
}

int ControlName::Index(const QObject& control) {
    const QVariant value = control.property(IndexProperty);
    bool ok = false;
    const int index = value.toInt(&ok);
    // A missing or non-integer property reads as -1, so a list "names" with no number gets the key
    // "names.-1".
    return value.isValid() && ok ? index : -1;
}

QString ControlName::ListKey(const QObject& control) {
    return Name(control) + QLatin1Char('.') + QString::number(Index(control));
}

void ControlName::SetIndex(QObject& control, int index) {
    control.setProperty(IndexProperty, index);
}
