#pragma once

#include <QString>

// The folder of the program's resources (sounds, pictures, text tables): "share/vantler" beside
// the program's "bin" folder when installed, else the source tree's "resources" for a program
// run from its build tree.
class ResourceFolder {
public:
    static QString Path();
    // The path of a file (or sub-folder) in the resources folder; it need not exist.
    static QString File(const QString& name);
    // Tests point it elsewhere; an empty path restores the default.
    static void SetPathForTests(const QString& path);
};
