#pragma once

#include <QString>

// Where the program's resource files are.
class ResourceLookup {
public:
    static QString Folder();
};
