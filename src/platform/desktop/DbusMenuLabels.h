#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QAction;
class QMenu;

// Menu texts as a status-notifier host shows them. The program writes every menu text for Qt's
// own menus: "&&" for a literal '&', no shortcut marks, '_' as it stands. When Qt exports the
// tray's menu over dbusmenu it turns only the first '&' into dbusmenu's shortcut mark '_' and
// passes '_' on unchanged, which a host also reads as a shortcut mark: "ci_bot" shows "cibot",
// "A && B && C" shows "A & B && C". While a menu is exported this way, its items' texts (and
// those of its submenus, also items added later) are rewritten so the host shows what a Qt
// menu shows.
class DbusMenuLabels : public QObject {
    Q_OBJECT
public:
    DbusMenuLabels(QMenu* root, QObject* parent);

    // What a Qt menu shows for a text.
    static QString Shown(const QString& qtText);
    // The text that makes Qt's export show the same: '_' doubled (dbusmenu's literal '_'), the
    // first '&' doubled (Qt's export makes that pair a '_' before a literal '&').
    static QString ExportText(const QString& qtText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QMenu* menu);
    void Rewrite(QAction* action);

    QSet<QMenu*> myMenus;
};
