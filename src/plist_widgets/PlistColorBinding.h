#pragma once

#include <QColor>
#include <QString>

class plistDict;

// Keeps colours as strings of six hexadecimal digits: red, green, blue, two digits each.
class PlistColorBinding {
public:
    static void SetColor(plistDict& node, const QString& key, const QColor& color);
    // The stored colour; a missing key is first stored with the default. A key of another type
    // gives black with a "Type Mismatch" error.
    static QColor GetColor(plistDict& node, const QString& key, const QColor& defaultColor);
    static QColor GetColor(plistDict& node, const QString& key);
    // On an array node: appends the colour as a string element.
    static void AppendColor(plistDict& node, const QColor& color);

    static QString ColorText(const QColor& color);
};
