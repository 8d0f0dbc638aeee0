#pragma once

#include <QString>

class plistDict;
class QWidget;

// Keeps a window's title and geometry under a key of a node: a dict with "windowName" (the
// title) and "WindowPos" ("left", "top", "width", "height": the geometry without the frame).
class PlistWindowBinding {
public:
    static void SetWindow(plistDict& node, const QString& key, const QWidget& window);
    // Applies the stored title and geometry; a missing key is first stored from the window,
    // a missing inner value is made as "" or 0 and applied as such.
    static void GetWindow(plistDict& node, const QString& key, QWidget& window);
    // On an array node: appends one dict element holding the window's title and geometry.
    static void AppendWindow(plistDict& node, const QWidget& window);

private:
    static void storeGeometry(plistDict& entry, const QWidget& window);
};
