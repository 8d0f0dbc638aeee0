/*
 * Lays out the status menu's top level as plain entries and maps a chosen item back to an action.
 * Build gives the commands tags 1 to 4, which DecideMenuChoice recognises for Command items.
 * Account items carry their index plus 5, so their tags never match a command's.
 */
#include "app/StatusMenuPlan.h"

#include "platform/ShownText.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

QString StatusMenuPlan::MenuTitle(const QString& text) {
    return ShownText::MenuTitle(text);
}

QList<StatusMenuEntry> StatusMenuPlan::Build(const QList<std::shared_ptr<Account>>& accounts) {
    QList<StatusMenuEntry> plan;
    auto item = [&plan](const QString& title, const QString& tip, qint64 tag, int index = -1) {
        plan.append({false, MenuTitle(title), tip, tag, index});
    };
    auto separator = [&plan] { plan.append({true, QString(), QString(), 0, -1}); };

    item(Tranlation::MnuAbout(), QString(), 1);
    separator();
    item(Tranlation::MnuCheckNow(), Tranlation::MnuCheckNowTip(), 2);
    if (!accounts.isEmpty())
        separator();
    for (int i = 0; i < accounts.size(); ++i) {
        const auto& account = accounts[i];
        // Example: for accounts [A with a server, B without, C with], the items get tags 5 and 7
        // and account indexes 0 and 2.
        if (account && !account->MailServer.trimmed().isEmpty())
            item(account->Email, QString(), i + 5, i);
    }
    separator();
    item(Tranlation::MnuPreferences(), Tranlation::MnuPreferencesTip(), 3);
    separator();
    item(Tranlation::MnuQuit(), QString(), 4);
    return plan;
}

MenuChoice DecideMenuChoice(MenuItemKind kind, qint64 tag) {
    switch (kind) {
    case MenuItemKind::Command:
        switch (tag) {
        case 1:
            return MenuChoice::About;
        case 2:
            return MenuChoice::CheckNow;
        case 3:
            return MenuChoice::Preferences;
        case 4:
            return MenuChoice::Quit;
        default:
            return MenuChoice::Nothing;
        }
    case MenuItemKind::Browse:
    case MenuItemKind::More:
        return MenuChoice::Browse;
    case MenuItemKind::Subject:
        // Any UID, 1 to 4 included; 0 and what does not fit 32 bits is no UID.
        return tag > 0 && tag <= 0xFFFFFFFFLL ? MenuChoice::FetchMessage : MenuChoice::Nothing;
    case MenuItemKind::Account: // without its submenu (no messages): nothing to show or fetch
    case MenuItemKind::Sender:  // opens its submenu instead
    case MenuItemKind::None:
        return MenuChoice::Nothing;
    }
    // Reached only by a kind value outside the enumerators, for example one made by a cast.
    return MenuChoice::Nothing;
}
