/*
 * Defines every localisable text of the program from two X-macro lists, each entry naming an
 * owner, a function name and a default. Each list is expanded twice: with VANTLER_DEFINE_TEXT into
 * one static function per text, and with VANTLER_LIST_TEXT into the catalogue that AllTexts
 * returns, so a function and its catalogue entry come from the same line. Each function passes the
 * key "owner.name" and its default to Tranlation::Lookup, which asks TextTable. The owner is
 * mapped to the class that holds the function through the VANTLER_CLASS_<owner> macros.
 */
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
    X(Tranlation, _AlreadyRunning, "Vantler is already running.")                                            \
    X(Tranlation, _MsgGone, "The message is no longer on the server.")                                       \
    X(Tranlation, _MsgsGone, "%1 messages are no longer on the server.")                                     \
    X(Tranlation, _NoMailProgram,                                                                            \
      "No program to open mail messages was found. The message was saved as %1.")                            \
    X(Tranlation, _CannotOpen, "The message cannot be opened")                                               \
    X(Tranlation, _LeftMarked,                                                                               \
      "%1 deleted message(s) left marked: another mail program had marked messages deleted too, and "        \
      "removing them now would remove those as well.")                                                       \
    X(Tranlation, _More, "... %1 more")                                                                      \
    X(Tranlation, _PortOutOfRange,                                                                           \
      "The port is not between 1 and 65535; the account is not checked until it is mended in Preferences.")  \
    X(Tranlation, _FolderNotMade, "The folder %1 cannot be made: %2.")                                       \
    X(Tranlation, _FolderIsLink, "%1 is a link, not a folder: it is not used.")                              \
    X(Tranlation, _NotAFolder, "%1 is not a folder: it is not used.")                                        \
    X(Tranlation, _FolderNotOpened, "The folder %1 cannot be opened: %2.")                                   \
    X(Tranlation, _FolderNotRead, "The folder %1 cannot be read: %2.")                                       \
    X(Tranlation, _FolderOtherUser, "The folder %1 belongs to another user: it is not used.")                \
    X(Tranlation, _FolderOpenToOthers,                                                                       \
      "The folder %1 can be written by other users and its mode cannot be changed (%2): it is not used.")    \
    X(Tranlation, _NoFolderName, "The account's messages have no usable folder name.")                       \
    X(Tranlation, _FileNotReplaced, "%1 cannot be replaced: %2.")                                            \
    X(Tranlation, _FileNotMade, "%1 cannot be made: %2.")                                                    \
    X(Tranlation, _FileNotWritten, "%1 cannot be written: %2.")                                              \
    X(Tranlation, _PortNumber, "The port must be a whole number from 1 to 65535.")                           \
    X(Tranlation, _AlertNeedsAddress,                                                                        \
      "An alert needs an address (or part of one). The alert was not saved.")                                \
    X(Tranlation, _LookupCutOff, "The server ended the connection before it listed its mailboxes.")          \
    X(Tranlation, _LookupTimeout, "The server did not answer in time.")                                      \
    X(Tranlation, _UnsavedEntries, "Some entries were not saved. Save them before closing?")                 \
    X(Tranlation, _FileUnreadable, "The settings file\n%1\ncould not be read: %2.\n\n")                      \
    X(Tranlation, _FilePartUnreadable,                                                                       \
      "Part of the settings file\n%1\ncould not be read as settings: %2. That part is not used.\n\n")        \
    X(Tranlation, _FileNotMovable,                                                                           \
      "The file is not written over, and it cannot be moved aside: %1. Changes to the settings are not "     \
      "saved until the file is repaired or removed.")                                                        \
    X(Tranlation, _FileMovedAtSave,                                                                          \
      "The file is not written over. When the settings are next saved, it is moved to\n%1\nand a new "       \
      "settings file is written in its place.")                                                              \
    X(Tranlation, _PasswordUnreadable,                                                                       \
      "The stored password of %1 could not be deciphered (another password key, or a changed file). The "    \
      "account is not checked; enter its password again in Preferences and it is checked from the next "     \
      "start.")                                                                                              \
    X(Tranlation, _PasswordsUnreadable,                                                                      \
      "The stored passwords of %1 could not be deciphered (another password key, or a changed file). These " \
      "accounts are not checked; enter their passwords again in Preferences and they are checked from the "  \
      "next start.")                                                                                         \
    X(Tranlation, _PasswordNeeded, "Password needed")                                                        \
    X(Tranlation, _IsAFolder, "there is a folder at that name")                                              \
    X(Tranlation, _CannotBeOpened, "it cannot be opened (%1)")                                               \
    X(Tranlation, _OtherUsersFile, " and it belongs to another user")                                        \
    X(Tranlation, _CutOff, "it is cut off or damaged")                                                       \
    X(Tranlation, _NotAPlist, "it is not a property list")                                                   \
    X(Tranlation, _NotConverted, "it is a binary property list that could not be converted")                 \
    X(Tranlation, _WrongEncoding, "its text is not in the encoding it declares")                             \
    X(Tranlation, _NotAList, "\"%1\" is a %2, not a list of records")                                        \
    X(Tranlation, _EntryNotRecord, "1 entry of \"%1\" is not a record")                                      \
    X(Tranlation, _EntriesNotRecords, "%1 entries of \"%2\" are not records")                                \
    X(Tranlation, _AccountNumber, "account %1")                                                              \
    X(Tranlation, _NotPlainValue, "%1 of %2 is not a plain value")                                           \
    X(Tranlation, _NotPlainValues, "%1 of %2 are not plain values")                                          \
    X(Tranlation, _AlertNotPlainValue, "%1 of alert %2 is not a plain value")                                \
    X(Tranlation, _AlertNotPlainValues, "%1 of alert %2 are not plain values")                               \
    X(Tranlation, _FolderNotWritable, "the folder %1 is not writable (%2)")                                  \
    X(Tranlation, _NotAFolderAt, "%1 is not a folder")                                                       \
    X(Tranlation, _NoSuchFolder, "the folder %1 does not exist")                                             \
    X(Tranlation, _FolderNotWritableTo, "the folder %1 cannot be written to (%2)")                           \
    X(Tranlation, _UnreadableNotMoved,                                                                       \
      "the file there could not be read, and it could not be moved aside to %1 (%2)")                        \
    X(Tranlation, _ChangedNotKept,                                                                           \
      "another program changed it, and that version could not be kept aside as %1 (%2)")

// Texts whose functions belong to other classes, in the same entry shape. The key prefix is the
// owner token, not the class name. For example, X(AboutWindow, XVersion, "Version") defines
// AboutWindowTexts::XVersion, which looks up "AboutWindow.XVersion". Some names occur in both
// lists (XAlerts, _Geluid, _Gebruikersnaam, _Wachtwoord). Their keys differ by owner, so they are
// separate catalogue entries and separate functions in different classes. A name repeated under
// one owner would define the same function twice and fail to compile.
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
// Each owner used in either list needs a line here. An owner without one leaves
// VANTLER_CLASS_<owner> as an undeclared name in the pasted definition, which fails to compile.
// Each class must also declare, in its included header, a static QString function for every name
// of its owner.
#define VANTLER_CLASS_PrefWindow PrefWindowTexts
#define VANTLER_CLASS_AboutWindow AboutWindowTexts
// The key stays "MyCocoaMenuItemMBS.ManualCheck" even though the function is
// MenuItemTexts::ManualCheck: only the class changes, not the key.
#define VANTLER_CLASS_MyCocoaMenuItemMBS MenuItemTexts

// The key is one literal made by stringizing owner and name and joining adjacent literals. So
// X(Tranlation, _More, "... %1 more") becomes QString Tranlation::_More() returning
// Tranlation::Lookup(QStringLiteral("Tranlation._More"), QStringLiteral("... %1 more")). Every
// text, of any owner, goes through Tranlation::Lookup on each call, and nothing is cached here.
// The text must be one or more adjacent string literals, as in the entries split over several
// lines, because QStringLiteral builds its data at compile time.
#define VANTLER_DEFINE_TEXT(owner, name, text)                                                               \
    QString VANTLER_CLASS_##owner::name() {                                                                  \
        return Tranlation::Lookup(QStringLiteral(#owner "." #name), QStringLiteral(text));                   \
    }
// Gives one braced {key, default} initialiser followed by a comma, so the expansions of both lists
// run together into one braced list; the comma after the last entry is allowed there. The key is
// built the same way as in VANTLER_DEFINE_TEXT, so a catalogue key is exactly the key its function
// looks up.
#define VANTLER_LIST_TEXT(owner, name, text) {QStringLiteral(#owner "." #name), QStringLiteral(text)},

// The single point every text function reaches, and the one a caller uses with a key of its own.
// It returns whatever TextTable gives for the key and default, unchanged.
QString Tranlation::Lookup(const QString& key, const QString& defaultText) {
    return TextTable::Lookup(key, defaultText);
}

// Builds a new list on each call, holding the Tranlation texts in list order and then the other
// owners' texts in list order. Its length is the number of entries in both lists. The default
// texts are given as written and never looked up, so the catalogue does not depend on the user's
// language.
QList<Tranlation::Text> Tranlation::AllTexts() {
    return {VANTLER_TRANLATION_TEXTS(VANTLER_LIST_TEXT) VANTLER_OTHER_TEXTS(VANTLER_LIST_TEXT)};
}

// These expansions define every text function. Adding a text means adding an entry to a list and a
// declaration in its class; a definition without a declaration fails to compile. The definitions
// may come after Lookup's definition because Lookup is already declared in the header.
VANTLER_TRANLATION_TEXTS(VANTLER_DEFINE_TEXT)
VANTLER_OTHER_TEXTS(VANTLER_DEFINE_TEXT)
