#pragma once

#include <QString>

class QObject;

// How the property-list store names a control: by its objectName, and for the members of a
// group of like controls by a number in the dynamic property "controlIndex" as well.
class ControlName {
public:
    static constexpr const char* IndexProperty = "controlIndex";

    static QString Name(const QObject& control);
    // The control's number in its group; -1 when it has none.
    static int Index(const QObject& control);
    // The key of a list or pop-up menu: its name, a full stop and its index.
    static QString ListKey(const QObject& control);
    static void SetIndex(QObject& control, int index);
};
