#pragma once

#include <QImage>

// The About window's backdrop "Vantler.png" from the resources folder: read on first use and
// kept for the run once it has loaded; while it cannot be read, every use tries again.
class ProjectPictures {
public:
    static QImage Vantler();
    // Test hook: forget the kept picture.
    static void ResetForTests();
};
