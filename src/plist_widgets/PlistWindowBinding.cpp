/*
 * Stores a window's title and geometry in a plist node and applies them back to the window.
 * SetWindow and AppendWindow both hand an entry dict to storeGeometry, which writes the title
 * under "windowName" and the four numbers into a "WindowPos" child. GetWindow reads that same
 * shape back, so it can apply whatever either writer produced.
 */
#include "plist_widgets/PlistWindowBinding.h"

#include "plist/plistDict.h"

#include <QWidget>

namespace {
const QString kTitle = QStringLiteral("windowName");
const QString kPos = QStringLiteral("WindowPos");
} // namespace

void PlistWindowBinding::SetWindow(plistDict& node, const QString& key, const QWidget& window) {
    if (!node.Exists(key))
        node.AddChild(key);
    node.searched.insert(key, false);
    const auto entry = node.child(key);
    if (entry)
        storeGeometry(*entry, window);
}

void PlistWindowBinding::GetWindow(plistDict& node, const QString& key, QWidget& window) {
    // A missing key is first filled from the window itself, so the title and geometry applied
    // below are the window's own and nothing visibly changes.
    if (!node.Exists(key))
        SetWindow(node, key, window);
    const auto entry = node.child(key);
    if (!entry)
        return;
    window.setWindowTitle(entry->GetString(kTitle));
    const auto pos = entry->child(kPos);
    if (!pos)
        return;
    const int left = pos->GetInteger(QStringLiteral("left"));
    const int top = pos->GetInteger(QStringLiteral("top"));
    const int width = pos->GetInteger(QStringLiteral("width"));
    const int height = pos->GetInteger(QStringLiteral("height"));
    window.setGeometry(left, top, width, height);
}

void PlistWindowBinding::AppendWindow(plistDict& node, const QWidget& window) {
    if (!node.CheckArray())
        return;
    // AppendDict adds at the end, so the new element is the one at count() - 1.
    node.AppendDict();
    const auto entry = node.index(node.count() - 1);
    if (entry)
        storeGeometry(*entry, window);
}

void PlistWindowBinding::storeGeometry(plistDict& entry, const QWidget& window) {
    entry.SetString(kTitle, window.windowTitle());
    if (!entry.Exists(kPos))
        entry.AddChild(kPos);
    const auto pos = entry.child(kPos);
    if (!pos)
        return;
    // geometry() excludes the frame, as does the setGeometry call in GetWindow, so a stored
    // rectangle restores to the same place.
    const QRect g = window.geometry();
    pos->SetInteger(QStringLiteral("left"), g.left());
    pos->SetInteger(QStringLiteral("top"), g.top());
    pos->SetInteger(QStringLiteral("width"), g.width());
    pos->SetInteger(QStringLiteral("height"), g.height());
}
