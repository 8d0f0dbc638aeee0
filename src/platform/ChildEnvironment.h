#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The environment of every program Vantler starts (the mail program, a message reader, the
// property-list converter): Vantler's own, less what must stay inside Vantler: the key of
// the stored passwords.
class ChildEnvironment {
public:
    static QProcessEnvironment Make();
    // The names that never reach a child.
    static QStringList Withheld();
};
