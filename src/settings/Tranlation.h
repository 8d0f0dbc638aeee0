#pragma once

#include <QList>
#include <QString>

// The program's localisable texts. Each is looked up anew on every call, by the key
// "Tranlation." and its name, in the text table of the user's language; the built-in default
// stands when no table has the key. A caller that keeps a text keeps the one it got then.
class Tranlation {
public:
    // Any localisable text by key (owner, a full stop, the text's name) and default.
    static QString Lookup(const QString& key, const QString& defaultText);

    struct Text {
        QString key;
        QString defaultText;
    };
    // Every localisable text of the program (also those of the windows and menu items), with
    // its key and default, in a fixed order.
    static QList<Text> AllTexts();

    static QString MnuAbout();
    static QString MnuCheckNow();
    static QString MnuCheckNowTip();
    static QString MnuPreferences();
    static QString MnuPreferencesTip();
    static QString MnuQuit();
    static QString XAlerts();
    static QString XBrowse();
    static QString XUnseen();
    static QString _Alerts();
    static QString _Algemeen();
    static QString _Error1();
    static QString _Error103();
    static QString _Error2();
    static QString _Error3();
    static QString _Error4();
    static QString _Error5();
    static QString _Error6();
    static QString _Gebruikersnaam();
    static QString _Geluid();
    static QString _gestart();
    static QString _gestopt();
    static QString _MsgOnServer();
    static QString _MsgsOnServer();
    static QString _PrefFile();
    static QString _ServerError();
    static QString _Sub();
    static QString _Wachtwoord();
    static QString _Delete();
    static QString _Show();
    static QString _Msgs();
    static QString _Size();
    static QString _From();
    static QString _Email();
    static QString _Subject();
    static QString _UnreadOnly();
    static QString _Sound();
    static QString _Visual();
    static QString _None();
    static QString _Both();
    static QString _UseMsgCount();
    static QString _ListChanged();
    static QString _SaveFailed();
    static QString _NoSettingsFolder();
    static QString _ChangedAside();
    static QString _AlreadyRunning();
    static QString _MsgGone();
    static QString _MsgsGone();
    static QString _NoMailProgram();
    static QString _CannotOpen();
    static QString _LeftMarked();
    static QString _More();
    static QString _PortOutOfRange();
    static QString _FolderNotMade();
    static QString _FolderIsLink();
    static QString _NotAFolder();
    static QString _FolderNotOpened();
    static QString _FolderNotRead();
    static QString _FolderOtherUser();
    static QString _FolderOpenToOthers();
    static QString _NoFolderName();
    static QString _FileNotReplaced();
    static QString _FileNotMade();
    static QString _FileNotWritten();
    static QString _PortNumber();
    static QString _AlertNeedsAddress();
    static QString _LookupCutOff();
    static QString _LookupTimeout();
    static QString _UnsavedEntries();
    static QString _FileUnreadable();
    static QString _FilePartUnreadable();
    static QString _FileNotMovable();
    static QString _FileMovedAtSave();
    static QString _PasswordUnreadable();
    static QString _PasswordsUnreadable();
    static QString _PasswordNeeded();
    static QString _IsAFolder();
    static QString _CannotBeOpened();
    static QString _OtherUsersFile();
    static QString _CutOff();
    static QString _NotAPlist();
    static QString _NotConverted();
    static QString _WrongEncoding();
    static QString _NotAList();
    static QString _EntryNotRecord();
    static QString _EntriesNotRecords();
    static QString _AccountNumber();
    static QString _NotPlainValue();
    static QString _NotPlainValues();
    static QString _AlertNotPlainValue();
    static QString _AlertNotPlainValues();
    static QString _FolderNotWritable();
    static QString _NotAFolderAt();
    static QString _NoSuchFolder();
    static QString _FolderNotWritableTo();
    static QString _UnreadableNotMoved();
    static QString _ChangedNotKept();
};
