#include "platform/desktop/StatusItem.h"
#include "support/DesktopSession.h"
#include "support/QtPrinters.h"
#include "support/TrayMenu.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

// The tray's menu as a status-notifier host reads it over dbusmenu.
namespace {

// A text from mail as the program gives it to a menu.
QString Qt(const char* sent) {
    return QString::fromUtf8(sent).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

TEST(StatusItemDesktop, MailTextsShowAsSentAtEveryLevelOfTheExportedMenu) {
    if (!DesktopSession::Available())
        GTEST_SKIP() << "needs the private desktop";
    // Before the first tray icon: Qt then exports it over D-Bus.
    ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
    QMenu root;
    QAction* account = root.addAction(Qt("ci_bot@example.org"));
    root.addSeparator();
    root.addAction(Qt("R&D & more"));
    StatusItem item;
    item.SetMenu(&root);
    item.Show();
    EXPECT_TRUE(item.MenuExported());

    // As a check does: a submenu hung later, its items made when it opens, texts changed.
    QMenu submenu;
    QMenu sender;
    QObject::connect(&submenu, &QMenu::aboutToShow, [&] {
        if (!submenu.actions().isEmpty())
            return;
        submenu.addAction(Qt("Browse"));
        submenu.addAction(Qt("ci_bot <ci_bot@example.org>"))->setMenu(&sender);
    });
    QObject::connect(&sender, &QMenu::aboutToShow, [&] {
        if (!sender.actions().isEmpty())
            return;
        for (const char* subject : {"__init__ & friends", "A & B & C", "50% _off_ &&", "&", "_"})
            sender.addAction(Qt(subject));
    });
    account->setMenu(&submenu);
    account->setText(Qt("ci_bot@example.org (3)"));

    QStringList tree;
    ASSERT_TRUE(WaitUntil([&] { return (tree = TrayMenu::Tree()).size() >= 10; }, 20000))
        << tree.join('\n').toStdString();
    EXPECT_EQ(tree, (QStringList{"ci_bot@example.org (3)", "  Browse", "  ci_bot <ci_bot@example.org>",
                                 "    __init__ & friends", "    A & B & C", "    50% _off_ &&", "    &",
                                 "    _", "-", "R&D & more"}));
}

} // namespace
