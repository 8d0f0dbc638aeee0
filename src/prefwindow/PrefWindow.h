#pragma once

#include "prefwindow/AccountForm.h"
#include "prefwindow/AlertForm.h"
#include "settings/SettingsSaveOutcome.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class Account;
class MailboxLookup;
class ProgressWheel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;

// The preferences window: edits the accounts and the alerts of MyPref in place and writes the
// settings file each time it closes. One window at a time, reached through Instance().
//
// Controls sit at fixed places in window coordinates. The first tab holds two pages, the
// account list and the account form; the second tab the alert list and the alert form. Which
// controls show follows the tab and the page.
//
// The forms act on the selected row. Choosing a sound row previews it; only the user's choice
// does, never a row set by code. Closing with entries that were not saved asks first.
class PrefWindow : public QWidget {
    Q_OBJECT
public:
    // The open preferences window, or a new one (made, filled and shown) when none is open.
    static PrefWindow* Instance();
    // Shows the window and brings it to the front.
    void Show();
    ~PrefWindow() override;

    // Index in MyPref.Accounts of the account in the form; -1 while it holds a new account.
    qint32 ArrayIndex = 0;
    // The sound file that goes with the account form's "personal" sound row.
    QString SoundFile;
    // The alert form keeps a sound file of its own.
    QString AlertSoundFile;
    // True while the account form is being filled from a record.
    bool init = false;

    // A control by its name and, for the members of a control array, its index.
    QWidget* Control(const QString& name, int index = -1) const;
    MailboxLookup* Lookup() const { return myLookup; }
    // Whether either form holds entries that closing would lose.
    bool HasUnsavedEntries() const;
    // The account form as it stands.
    AccountFormValues AccountFormNow() const;
    AlertFormValues AlertFormNow() const;

    // Controls, by the names they are registered under.
    QTabWidget* TabPanel1 = nullptr;
    QStackedWidget* PagePanel1 = nullptr;
    QWidget* AlertsPage = nullptr; // the content of the second tab
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QLabel* StaticText1[2] = {};
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6[2] = {};
    QLabel* StaticText7 = nullptr;
    QLabel* StaticText8 = nullptr;
    QLabel* StaticText9 = nullptr;
    QLineEdit* Email = nullptr;
    QLineEdit* MailServer = nullptr;
    QLineEdit* Port = nullptr;
    QLineEdit* username = nullptr;
    QLineEdit* Password = nullptr;
    QComboBox* Mailbox = nullptr;
    QToolButton* GetMailboxes = nullptr;
    ProgressWheel* ProgressWheel1 = nullptr;
    QComboBox* Interval = nullptr;
    QComboBox* Geluid = nullptr;
    QRadioButton* NotifyType[4] = {};
    QCheckBox* Unseen = nullptr;
    QCheckBox* Sticky = nullptr;
    QCheckBox* UseMsgCount = nullptr;
    QPushButton* AccountCancel = nullptr;
    QPushButton* AccountSave = nullptr;
    QTableWidget* AccountList = nullptr;
    QPushButton* NewButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* ExitButton[2] = {};
    QListWidget* AlertList = nullptr;
    QLineEdit* Email1 = nullptr;
    QComboBox* Geluid1 = nullptr;
    QPushButton* SaveAlert = nullptr;
    QPushButton* DeleteAlert = nullptr;

    // The handlers, callable as the controls call them.
    void AccountSave_Action();
    void AccountCancel_Action();
    void GetMailboxes_Action();
    void NewButton_Action();
    void DeleteButton_Action();
    void EditButton_Action();
    void ExitButton_Action();
    void SaveAlert_Action();
    void DeleteAlert_Action();
    // A sound row chosen by the user (not set by code): preview or file choice.
    void Geluid_Change(int row);
    void Geluid1_Change(int row);

    void FillList();
    void FillForm(const Account& account, int index);
    void EditAccount();
    void DeleteAccount();
    void SetText();

signals:
    // A message the window shows (its text exactly as shown).
    void MessageShown(const QString& text);
    // The settings were saved as the window closed (or the save said why not).
    void SettingsSaved(const SettingsSaveOutcome& saved);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PrefWindow();
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void Interval_Open();
    void Geluid_Open();
    void Unseen_Open();
    void UseMsgCount_Open();
    void NotifyType_Open(int index);
    void Geluid1_Open();
    void AccountList_SelectionChanged();
    void AccountList_DoubleClick();
    void AlertList_SelectionChanged();
    void Lookup_Completed(const QStringList& rows, int inboxRow);
    void Lookup_Failed(const QString& message);
    void Event_Open();
    void Event_Close();

    void TabPanel1_Change(int tab);
    void SoundPreview(QComboBox* combo, int row, QString PrefWindow::*soundFile);
    void SetRow(QComboBox* combo, int row);
    void SetNotifyType(int button);
    int SelectedAccountRow() const;
    int SelectedAlertRow() const;
    void LoadAlertForm(const AlertFormValues& values);
    bool AccountFormUnsaved() const;
    bool AlertFormUnsaved() const;
    bool SaveAccountForm();
    bool SaveAlertForm();
    // Saves what the forms hold; false when a form refused (it said why).
    bool SaveUnsavedEntries();
    void AskAboutUnsavedEntries();
    void ShowMessage(const QString& text);

    MailboxLookup* myLookup = nullptr;
    QButtonGroup* myNotifyGroup = nullptr;
    AccountFormValues myAccountLoaded;
    AlertFormValues myAlertLoaded;
    QPointer<QMessageBox> myQuestion;
    bool myCloseAllowed = false;
};
