#include "settings/Tranlation.h"

#include "platform/TextTable.h"
#include "settings/AboutWindowTexts.h"
#include "settings/MenuItemTexts.h"
#include "settings/PrefWindowTexts.h"

// Every text once: owner, name, default. The functions and the catalogue are made from it.
#define VANTLER_TRANLATION_TEXTS(X)                                                                          \
    X(Tranlation, MnuAbout, "About Vantler...")                                                              \
    X(Tranlation, MnuCheckNow, "Check Now")                                                                  \
    X(Tranlation, MnuCheckNowTip, "Force an email check for all accounts")                                   \
    X(Tranlation, MnuPreferences, "Preferences...")                                                          \
    X(Tranlation, MnuPreferencesTip, "Open the Preferences of Vantler")                                      \
    X(Tranlation, MnuQuit, "Quit Vantler")                                                                   \
    X(Tranlation, XAlerts, "Alerts")                                                                         \
    X(Tranlation, XBrowse, "\u2326\u2326\u2326\u2326 Browse \u232b\u232b\u232b\u232b")                       \
    X(Tranlation, XUnseen, "Unseen")                                                                         \
    X(Tranlation, _Alerts, "(Foutmeldingen)")                                                                \
    X(Tranlation, _Algemeen, "(Algemeen)")                                                                   \
    X(Tranlation, _Error1, "Onjuist Wachtwoord.")                                                            \
    X(Tranlation, _Error103, "Verbinding met server mislukt.")                                               \
    X(Tranlation, _Error2, "Onjuiste Gebruikersnaam.")                                                       \
    X(Tranlation, _Error3, "Wissen bericht mislukt.")                                                        \
    X(Tranlation, _Error4, "Berichtenlijst Niet Beschikbaar.")                                               \
    X(Tranlation, _Error5, "Kopregels Opvragen Mislukt.")                                                    \
    X(Tranlation, _Error6, "Bericht Opvragen Mislukt.")                                                      \
    X(Tranlation, _Gebruikersnaam, "Gebruikersnaam")                                                         \
    X(Tranlation, _Geluid, "Geluid")                                                                         \
    X(Tranlation, _gestart, " gestart")                                                                      \
    X(Tranlation, _gestopt, " gestopt")                                                                      \
    X(Tranlation, _MsgOnServer, " bericht op server.")                                                       \
    X(Tranlation, _MsgsOnServer, " berichten op server.")                                                    \
    X(Tranlation, _PrefFile, "Vantler Voorkeuren.plist")                                                     \
    X(Tranlation, _ServerError, "Server Error")                                                              \
    X(Tranlation, _Sub, "Ond: ")                                                                             \
    X(Tranlation, _Wachtwoord, "Wachtwoord")                                                                 \
    X(Tranlation, _Delete, "Delete")                                                                         \
    X(Tranlation, _Show, "Show")                                                                             \
    X(Tranlation, _Msgs, "Messages")                                                                         \
    X(Tranlation, _Size, "Size")                                                                             \
    X(Tranlation, _From, "From")                                                                             \
    X(Tranlation, _Email, "Email")                                                                           \
    X(Tranlation, _Subject, "Subject")                                                                       \
    X(Tranlation, _UnreadOnly, "Show only unread messages")                                                  \
    X(Tranlation, _Sound, "Sound")                                                                           \
    X(Tranlation, _Visual, "Visual")                                                                         \
    X(Tranlation, _None, "None")                                                                             \
    X(Tranlation, _Both, "Both")                                                                             \
    X(Tranlation, _UseMsgCount, "Include in Message count")                                                  \
    X(Tranlation, _ListChanged,                                                                              \
      "The message list of %1 changed on the server. Nothing was deleted or opened; please choose again.")   \
    X(Tranlation, _SaveFailed, "The settings could not be saved to %1: %2")                                  \
    X(Tranlation, _NoSettingsFolder,                                                                         \
      "The settings could not be kept: neither HOME nor XDG_CONFIG_HOME is set, so there is no folder for "  \
      "%1.")                                                                                                 \
    X(Tranlation, _ChangedAside,                                                                             \
      "%1 was changed by another program while Vantler ran. That version was kept as %2.")                   \
    X(Tranlation, _AlreadyRunning, "Vantler is already running.")

#define VANTLER_OTHER_TEXTS(X)                                                                               \
    X(PrefWindow, _Geen, "Geen")                                                                             \
    X(PrefWindow, _Geluid, "Geluid ")                                                                        \
    X(PrefWindow, _Minuten, " Minuten")                                                                      \
    X(PrefWindow, _EMailadres, "Email Address:")                                                             \
    X(PrefWindow, _Gebruikersnaam, "Gebruikersnaam:")                                                        \
    X(PrefWindow, _Wachtwoord, "Wachtwoord:")                                                                \
    X(PrefWindow, _Sticky, "Sticky-bericht in Growl!")                                                       \
    X(PrefWindow, _Afbreken, "Afbreken")                                                                     \
    X(PrefWindow, _Opslaan, "Opslaan")                                                                       \
    X(PrefWindow, _Nieuw, "Nieuw")                                                                           \
    X(PrefWindow, _Aanpassen, "Aanpassen")                                                                   \
    X(PrefWindow, _Wissen, "Wissen")                                                                         \
    X(PrefWindow, _Gereed, "Gereed")                                                                         \
    X(PrefWindow, XPersonal, "Personal")                                                                     \
    X(PrefWindow, XAlerts, "Alerts")                                                                         \
    X(AboutWindow, XVersion, "Version")                                                                      \
    X(AboutWindow, Builddate, "Build date:")                                                                 \
    X(MyCocoaMenuItemMBS, ManualCheck, "Forcing Mail Check")

// The class that gives each owner's texts.
#define VANTLER_CLASS_Tranlation Tranlation
#define VANTLER_CLASS_PrefWindow PrefWindowTexts
#define VANTLER_CLASS_AboutWindow AboutWindowTexts
#define VANTLER_CLASS_MyCocoaMenuItemMBS MenuItemTexts

#define VANTLER_DEFINE_TEXT(owner, name, text)                                                               \
    QString VANTLER_CLASS_##owner::name() {                                                                  \
        return Tranlation::Lookup(QStringLiteral(#owner "." #name), QStringLiteral(text));                   \
    }
#define VANTLER_LIST_TEXT(owner, name, text) {QStringLiteral(#owner "." #name), QStringLiteral(text)},

QString Tranlation::Lookup(const QString& key, const QString& defaultText) {
    return TextTable::Lookup(key, defaultText);
}

QList<Tranlation::Text> Tranlation::AllTexts() {
    return {VANTLER_TRANLATION_TEXTS(VANTLER_LIST_TEXT) VANTLER_OTHER_TEXTS(VANTLER_LIST_TEXT)};
}

VANTLER_TRANLATION_TEXTS(VANTLER_DEFINE_TEXT)
VANTLER_OTHER_TEXTS(VANTLER_DEFINE_TEXT)
