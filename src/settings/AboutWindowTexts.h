#pragma once

#include <QString>

// The About window's localisable texts (keys "AboutWindow." and the name).
class AboutWindowTexts {
public:
    static QString XVersion();
    static QString Builddate();
};
