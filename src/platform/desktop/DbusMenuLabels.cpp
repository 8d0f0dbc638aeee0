#include "platform/desktop/DbusMenuLabels.h"

#include <QAction>
#include <QActionEvent>
#include <QMenu>

namespace {
// The text this class gave an action, so its own change is not rewritten again.
constexpr char kExported[] = "vantlerExportedText";
} // namespace

DbusMenuLabels::DbusMenuLabels(QMenu* root, QObject* parent) : QObject(parent) {
    Watch(root);
}

QString DbusMenuLabels::Shown(const QString& qtText) {
    QString shown;
    shown.reserve(qtText.size());
    for (qsizetype i = 0; i < qtText.size(); ++i) {
        // "&&" is one '&'; '&' before another character marks it as the shortcut key.
        if (qtText[i] == QLatin1Char('&') && i + 1 < qtText.size())
            ++i;
        shown += qtText[i];
    }
    return shown;
}

QString DbusMenuLabels::ExportText(const QString& qtText) {
    QString text = Shown(qtText);
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        text.insert(amp, QLatin1Char('&'));
    return text;
}

void DbusMenuLabels::Watch(QMenu* menu) {
    if (!menu || myMenus.contains(menu))
        return;
    myMenus.insert(menu);
    connect(menu, &QObject::destroyed, this, [this, menu] { myMenus.remove(menu); });
    menu->installEventFilter(this);
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        Rewrite(action);
}

void DbusMenuLabels::Rewrite(QAction* action) {
    if (!action)
        return;
    const QString text = action->text();
    if (action->property(kExported).toString() != text) {
        const QString exported = ExportText(text);
        action->setProperty(kExported, exported);
        action->setText(exported);
    }
    Watch(action->menu());
}

bool DbusMenuLabels::eventFilter(QObject* watched, QEvent* event) {
    // Before the menu itself copies the item to its exported form.
    if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged)
        Rewrite(static_cast<QActionEvent*>(event)->action());
    return QObject::eventFilter(watched, event);
}
