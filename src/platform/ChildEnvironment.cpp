#include "platform/ChildEnvironment.h"

QStringList ChildEnvironment::Withheld() {
    return {QStringLiteral("VANTLER_PASSWORD_KEY")};
}

QProcessEnvironment ChildEnvironment::Make() {
    // Read afresh each time: the program's own environment may change while it runs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : Withheld())
        environment.remove(name);
    return environment;
}
