/*
 * Builds and runs the preferences window: an account tab whose stacked panel swaps a list page and
 * a form page, and an alerts tab with a list and a small form. Every control is created once at
 * fixed window coordinates. AccountForm and AlertForm turn control values into Account and Alert
 * objects kept in MyPref::Accounts and MyPref::Alerts, and each change refills both lists through
 * FillList. The window keeps a snapshot of each form as it was loaded; closing compares these
 * snapshots to ask about unsaved entries, then writes the preferences and cancels any mailbox
 * lookup. Instance keeps one window at a time.
 */
#include "prefwindow/PrefWindow.h"

#include "imap/engine/IMAPSocket.h"
#include "platform/ProjectSounds.h"
#include "plist_widgets/ControlName.h"
#include "prefwindow/MailboxLookup.h"
#include "prefwindow/PrefChoices.h"
#include "prefwindow/ProgressWheel.h"
#include "prefwindow/SoundFileDialog.h"
#include "settings/MyPref.h"
#include "settings/PrefWindowTexts.h"
#include "settings/Tranlation.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// The single open window. QPointer turns null when the window is deleted (WA_DeleteOnClose), so
// after a close Instance builds a new one.
QPointer<PrefWindow> theWindow;

// Where the content of a tab or page starts, in window coordinates. Controls are placed by
// window coordinates, so each is moved by the origin of the panel it sits on.
constexpr QPoint PageOrigin(11, 32);  // both pages of the account tab
constexpr QPoint AlertsOrigin(6, 32); // the alerts tab

// A parent widget with its origin in window coordinates, so Place can turn window coordinates into
// coordinates on that parent.
struct Panel {
    QWidget* widget;
    QPoint origin;
};

// Names the control, gives it an index for ControlName lookups when index is not negative, and
// shifts its rectangle by the panel origin. For example, Email at (144, 63) on the form page
// (origin 11, 32) lands at (133, 31) on that page.
template <class W>
W* Place(W* control, const char* name, int index, const Panel& panel, int left, int top, int width,
         int height) {
    control->setObjectName(QString::fromLatin1(name));
    if (index >= 0)
        ControlName::SetIndex(*control, index);
    control->setGeometry(QRect(QPoint(left, top) - panel.origin, QSize(width, height)));
    return control;
}

// The width a text field needs to show this text whole: the text, the field's inner margins and
// room for the cursor, inside the frame its style draws.
int FieldWidthFor(const QLineEdit* field, const QString& text) {
    // The option is filled as the line edit fills its own, so the style reports the contents
    // rectangle the field will really have.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    constexpr int innerMargin = 2; // the line edit's own, each side
    // Frame overhead is the field width minus the contents width. Text margins, two inner margins,
    // the text's advance and one pixel for the cursor are added to it.
    return field->width() - contents.width() + margins.left() + margins.right() + 2 * innerMargin +
           field->fontMetrics().horizontalAdvance(text) + 1;
}

QLabel* MakeLabel(const Panel& panel, const char* name, int index, int left, int top, int width,
                  const QString& text) {
    // Labels are 20 high and right-aligned, so their text ends next to the field they name.
    auto* label = Place(new QLabel(text, panel.widget), name, index, panel, left, top, width, 20);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit* MakeField(const Panel& panel, const char* name, int left, int top, int width) {
    return Place(new QLineEdit(panel.widget), name, -1, panel, left, top, width, 22);
}

QPushButton* MakeButton(const Panel& panel, const char* name, int index, int left, int top, int width,
                        const QString& caption) {
    auto* button = Place(new QPushButton(caption, panel.widget), name, index, panel, left, top, width, 20);
    button->setAutoDefault(false);
    return button;
}

QComboBox* MakeChoice(const Panel& panel, const char* name, int left, int top, int width) {
    auto* combo = Place(new QComboBox(panel.widget), name, -1, panel, left, top, width, 20);
    // NoInsert keeps typed text out of the rows when Return is pressed in the editable Mailbox
    // choice.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

QGroupBox* MakeGroup(const Panel& panel, const char* name, int left, int top, int width, int height,
                     const QString& caption) {
    return Place(new QGroupBox(caption, panel.widget), name, -1, panel, left, top, width, height);
}

// Links each widget to the next in the list; a list of one widget changes nothing.
void TabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace

PrefWindow* PrefWindow::Instance() {
    // The static initializer runs once per process, so aboutToQuit gets at most one connection
    // however often Instance is called.
    static const bool endsWithTheProgram = [] {
        // A window still open when the program quits goes with the application object's loop;
        // the program writes the settings at quit itself.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { delete theWindow.data(); });
        return true;
    }();
    Q_UNUSED(endsWithTheProgram);
    // An existing window is returned as it is; raising it is left to Show.
    if (!theWindow) {
        theWindow = new PrefWindow();
        theWindow->show();
    }
    return theWindow;
}

void PrefWindow::Show() {
    show();
    raise();
    activateWindow();
}

PrefWindow::PrefWindow() : QWidget(nullptr) {
    // An accepted close deletes the window, which also nulls theWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("PrefWindow"));
    Layout();
    CreateControls();
    // The controls open first (their rows and captions), then the window.
    Interval_Open();
    Geluid_Open();
    Unseen_Open();
    UseMsgCount_Open();
    // The same order as the radio buttons run left to right: Sound, Visual, Both, None.
    for (int index : {1, 2, 3, 0})
        NotifyType_Open(index);
    Geluid1_Open();
    Event_Open();
}

PrefWindow::~PrefWindow() = default;

void PrefWindow::Layout() {
    setWindowTitle(QStringLiteral("Vantler Setup"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(518, 367);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the fixed 518×367 window. On an available area of 1920×1040 at the origin, the
        // centre (959, 519) minus (259, 183) puts the top-left at (700, 336).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void PrefWindow::CreateControls() {
    _CreateControls0();
}

void PrefWindow::_CreateControls0() {
    const Panel window{this, QPoint(0, 0)};

    // 1, 2: the tab panel, the account tab's page panel and the alert tab's content.
    TabPanel1 = Place(new QTabWidget(this), "TabPanel1", -1, window, 6, 0, 503, 357);
    TabPanel1->addTab(new QWidget, QStringLiteral("Accounts"));
    TabPanel1->addTab(new QWidget, QStringLiteral("Alerts"));
    TabPanel1->setCurrentIndex(0);
    // Page 0 is the account list and page 1 the account form; several checks below depend on these
    // numbers.
    PagePanel1 = Place(new QStackedWidget(this), "PagePanel1", -1, window, 11, 32, 493, 315);
    auto* listPage = new QWidget;
    auto* formPage = new QWidget;
    PagePanel1->addWidget(listPage);
    PagePanel1->addWidget(formPage);
    PagePanel1->setCurrentIndex(0);
    AlertsPage = Place(new QWidget(this), "AlertsPage", -1, window, 6, 32, 503, 325);
    // Hidden because tab 0 starts as the current tab.
    AlertsPage->hide();
    connect(TabPanel1, &QTabWidget::currentChanged, this, &PrefWindow::TabPanel1_Change);

    const Panel list{listPage, PageOrigin};
    const Panel form{formPage, PageOrigin};
    const Panel alerts{AlertsPage, AlertsOrigin};

    // 3-32: the account form.
    GroupBox1 = MakeGroup(form, "GroupBox1", 20, 38, 473, 303, QStringLiteral("Account"));
    // StaticText1 and StaticText6 name one label on each tab; indexes 0 and 1 keep them apart for
    // Control.
    StaticText1[0] = MakeLabel(form, "StaticText1", 0, 24, 65, 116, QStringLiteral("E-Mailadres:"));
    StaticText2 = MakeLabel(form, "StaticText2", -1, 24, 88, 116, QStringLiteral("Mailserver:"));
    StaticText3 = MakeLabel(form, "StaticText3", -1, 24, 113, 116, QStringLiteral("Gebruikersnaam:"));
    StaticText4 = MakeLabel(form, "StaticText4", -1, 24, 136, 116, QStringLiteral("Wachtwoord:"));
    StaticText5 = MakeLabel(form, "StaticText5", -1, 24, 183, 116, QStringLiteral("Interval:"));
    Email = MakeField(form, "Email", 144, 63, 338);
    MailServer = MakeField(form, "MailServer", 144, 87, 258);
    username = MakeField(form, "username", 144, 112, 338);
    Password = MakeField(form, "Password", 144, 135, 338);
    Password->setEchoMode(QLineEdit::Password);
    AccountSave = MakeButton(form, "AccountSave", -1, 402, 315, 80, QStringLiteral("Opslaan"));
    // Only the Save button is the default, so Return on the form page means save.
    AccountSave->setDefault(true);
    connect(AccountSave, &QPushButton::clicked, this, &PrefWindow::AccountSave_Action);
    AccountCancel = MakeButton(form, "AccountCancel", -1, 28, 315, 80, QStringLiteral("Afbreken"));
    connect(AccountCancel, &QPushButton::clicked, this, &PrefWindow::AccountCancel_Action);
    StaticText6[0] = MakeLabel(form, "StaticText6", 0, 291, 184, 58, QStringLiteral("Geluid:"));
    Interval = MakeChoice(form, "Interval", 144, 184, 129);
    Geluid = MakeChoice(form, "Geluid", 353, 184, 129);
    // activated fires only on a user's choice, not when FillForm or SetRow sets the row, so
    // loading an account plays no sound.
    connect(Geluid, &QComboBox::activated, this, &PrefWindow::Geluid_Change);
    Port = MakeField(form, "Port", 447, 87, 35);
    // 143 is the text shown until an account is loaded.
    Port->setText(QStringLiteral("143"));
    Port->setAlignment(Qt::AlignCenter);
    GroupBox2 = MakeGroup(form, "GroupBox2", 144, 239, 338, 70, QString());
    Sticky = Place(new QCheckBox(QStringLiteral("Sticky-bericht in Growl!"), formPage), "Sticky", -1, form,
                   149, 264, 310, 20);
    Unseen = Place(new QCheckBox(QStringLiteral("Show only unread messages"), formPage), "Unseen", -1, form,
                   149, 243, 310, 20);
    UseMsgCount = Place(new QCheckBox(QStringLiteral("Include in Message count"), formPage), "UseMsgCount",
                        -1, form, 149, 286, 310, 20);
    Mailbox = MakeChoice(form, "Mailbox", 144, 160, 129);
    // Any mailbox name can be typed; with no completer, typing is not completed from the rows a
    // lookup added.
    Mailbox->setEditable(true);
    Mailbox->setCompleter(nullptr);
    StaticText8 = MakeLabel(form, "StaticText8", -1, 24, 159, 116, QStringLiteral("Mailbox:"));
    GetMailboxes = Place(new QToolButton(formPage), "GetMailboxes", -1, form, 280, 160, 27, 22);
    GetMailboxes->setText(QStringLiteral("..."));
    GetMailboxes->setFocusPolicy(Qt::NoFocus);
    connect(GetMailboxes, &QToolButton::clicked, this, &PrefWindow::GetMailboxes_Action);
    ProgressWheel1 = Place(new ProgressWheel(formPage), "ProgressWheel1", -1, form, 311, 163, 16, 16);
    ProgressWheel1->hide();
    StaticText9 = MakeLabel(form, "StaticText9", -1, 24, 209, 116, QStringLiteral("Notify:"));
    GroupBox5 = MakeGroup(form, "GroupBox5", 144, 208, 338, 26, QString());
    // The button ids equal the stored notification styles, so checkedId() is the style to save, or
    // -1 with no button on.
    myNotifyGroup = new QButtonGroup(this);
    myNotifyGroup->setExclusive(true);
    const struct {
        int index;
        int left;
        const char* caption;
    } radios[] = {{1, 149, "Sound"}, {2, 232, "Visual"}, {3, 316, "Both"}, {0, 400, "None"}};
    for (const auto& radio : radios) {
        NotifyType[radio.index] = Place(new QRadioButton(QString::fromLatin1(radio.caption), formPage),
                                        "NotifyType", radio.index, form, radio.left, 211, 80, 20);
        myNotifyGroup->addButton(NotifyType[radio.index], radio.index);
    }

    // 33-38: the account list.
    GroupBox3 = MakeGroup(list, "GroupBox3", 16, 35, 486, 306, QString());
    // Two columns, address and server, one row per entry of MyPref::Accounts in the same order.
    AccountList = Place(new QTableWidget(0, 2, listPage), "AccountList", -1, list, 23, 40, 473, 263);
    AccountList->setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("Server")});
    AccountList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AccountList->horizontalHeader()->setSectionsClickable(false);
    AccountList->verticalHeader()->hide();
    AccountList->setShowGrid(false);
    AccountList->setSelectionBehavior(QAbstractItemView::SelectRows);
    AccountList->setSelectionMode(QAbstractItemView::SingleSelection);
    AccountList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AccountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AccountList->setWordWrap(false);
    connect(AccountList, &QTableWidget::itemSelectionChanged, this,
            &PrefWindow::AccountList_SelectionChanged);
    connect(AccountList, &QTableWidget::cellDoubleClicked, this, &PrefWindow::AccountList_DoubleClick);
    NewButton = MakeButton(list, "NewButton", -1, 27, 315, 91, QStringLiteral("Nieuw"));
    connect(NewButton, &QPushButton::clicked, this, &PrefWindow::NewButton_Action);
    DeleteButton = MakeButton(list, "DeleteButton", -1, 278, 315, 91, QStringLiteral("Wissen"));
    // Edit and Delete start disabled; AccountList_SelectionChanged enables them once a row is
    // selected.
    DeleteButton->setEnabled(false);
    connect(DeleteButton, &QPushButton::clicked, this, &PrefWindow::DeleteButton_Action);
    EditButton = MakeButton(list, "EditButton", -1, 151, 315, 91, QStringLiteral("Aanpassen"));
    EditButton->setEnabled(false);
    connect(EditButton, &QPushButton::clicked, this, &PrefWindow::EditButton_Action);
    ExitButton[0] = MakeButton(list, "ExitButton", 0, 401, 315, 91, QStringLiteral("Gereed"));
    connect(ExitButton[0], &QPushButton::clicked, this, &PrefWindow::ExitButton_Action);
    StaticText7 = MakeLabel(form, "StaticText7", -1, 407, 91, 34, QStringLiteral("Port:"));
    // The port field shows five digits whole: it grows to the left, its label moves with it and
    // the server field gives way.
    if (const int grow = FieldWidthFor(Port, QStringLiteral("65535")) - Port->width(); grow > 0) {
        Port->setGeometry(Port->geometry().adjusted(-grow, 0, 0, 0));
        StaticText7->move(StaticText7->pos() - QPoint(grow, 0));
        MailServer->resize(MailServer->width() - grow, MailServer->height());
    }

    // 40-48: the alerts tab.
    AlertList = Place(new QListWidget(AlertsPage), "AlertList", -1, alerts, 15, 34, 483, 222);
    AlertList->setSelectionMode(QAbstractItemView::SingleSelection);
    AlertList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(AlertList, &QListWidget::itemSelectionChanged, this, &PrefWindow::AlertList_SelectionChanged);
    GroupBox4 = MakeGroup(alerts, "GroupBox4", 15, 268, 391, 75, QString());
    StaticText1[1] = MakeLabel(alerts, "StaticText1", 1, 20, 276, 102, QStringLiteral("E-Mailadres:"));
    StaticText6[1] = MakeLabel(alerts, "StaticText6", 1, 20, 308, 102, QStringLiteral("Geluid:"));
    Email1 = MakeField(alerts, "Email1", 126, 274, 272);
    Geluid1 = MakeChoice(alerts, "Geluid1", 126, 307, 109);
    connect(Geluid1, &QComboBox::activated, this, &PrefWindow::Geluid1_Change);
    SaveAlert = MakeButton(alerts, "SaveAlert", -1, 318, 307, 80, QStringLiteral("Opslaan"));
    connect(SaveAlert, &QPushButton::clicked, this, &PrefWindow::SaveAlert_Action);
    DeleteAlert = MakeButton(alerts, "DeleteAlert", -1, 418, 283, 80, QStringLiteral("Wissen"));
    DeleteAlert->setEnabled(false);
    connect(DeleteAlert, &QPushButton::clicked, this, &PrefWindow::DeleteAlert_Action);
    ExitButton[1] = MakeButton(alerts, "ExitButton", 1, 418, 323, 80, QStringLiteral("Gereed"));
    connect(ExitButton[1], &QPushButton::clicked, this, &PrefWindow::ExitButton_Action);

    // Three separate chains, one per panel; no chain links across panels.
    TabOrder({AccountList, NewButton, DeleteButton, EditButton, ExitButton[0]});
    TabOrder({Email, MailServer, Port, username, Password, Mailbox, Interval, Geluid, AccountSave,
              AccountCancel, Unseen, Sticky, UseMsgCount, NotifyType[1], NotifyType[2], NotifyType[3],
              NotifyType[0]});
    TabOrder({AlertList, Email1, Geluid1, SaveAlert, DeleteAlert, ExitButton[1]});

    // 49: the connection of the mailbox lookup.
    myLookup = new MailboxLookup(this);
    myLookup->Socket()->SetConnectionType(0);
    myLookup->Socket()->SetSecure(false);
    myLookup->Socket()->SetCertificatePassword(QString());
    // Lookup results arrive only through these two signals, and MailboxLookup promises exactly one
    // of them per lookup.
    connect(myLookup, &MailboxLookup::Completed, this, &PrefWindow::Lookup_Completed);
    connect(myLookup, &MailboxLookup::Failed, this, &PrefWindow::Lookup_Failed);
}

// Returns the first child widget with the name. A negative index accepts any; otherwise the
// control's ControlName index must match. No match gives nullptr.
QWidget* PrefWindow::Control(const QString& name, int index) const {
    const auto widgets = findChildren<QWidget*>(name);
    for (QWidget* widget : widgets) {
        if (index < 0 || ControlName::Index(*widget) == index)
            return widget;
    }
    return nullptr;
}

void PrefWindow::TabPanel1_Change(int tab) {
    // Only the panel of the current tab is visible, since both sit over the same tab area.
    PagePanel1->setVisible(tab == 0);
    AlertsPage->setVisible(tab == 1);
}

// ---- Texts and choices --------------------------------------------------------------------

void PrefWindow::SetText() {
    // Replaces the built-in captions with the PrefWindowTexts ones; the sound labels get their
    // colon added here.
    StaticText1[0]->setText(PrefWindowTexts::_EMailadres());
    StaticText1[1]->setText(PrefWindowTexts::_EMailadres());
    StaticText3->setText(PrefWindowTexts::_Gebruikersnaam());
    StaticText4->setText(PrefWindowTexts::_Wachtwoord());
    StaticText6[0]->setText(PrefWindowTexts::_Geluid() + QLatin1Char(':'));
    StaticText6[1]->setText(PrefWindowTexts::_Geluid() + QLatin1Char(':'));
    Sticky->setText(PrefWindowTexts::_Sticky());
    AccountCancel->setText(PrefWindowTexts::_Afbreken());
    AccountSave->setText(PrefWindowTexts::_Opslaan());
    NewButton->setText(PrefWindowTexts::_Nieuw());
    EditButton->setText(PrefWindowTexts::_Aanpassen());
    DeleteButton->setText(PrefWindowTexts::_Wissen());
    ExitButton[0]->setText(PrefWindowTexts::_Gereed());
    ExitButton[1]->setText(PrefWindowTexts::_Gereed());
    DeleteAlert->setText(PrefWindowTexts::_Wissen());
    SaveAlert->setText(PrefWindowTexts::_Opslaan());
    // Only the alerts tab's caption is replaced; the accounts tab keeps its built-in text.
    TabPanel1->setTabText(1, PrefWindowTexts::XAlerts());
}

// Each interval row carries its minutes: the rows are the six usual ones, or those and the
// stored interval of the account in the form.
static QList<int> IntervalRowsOf(const QComboBox* combo) {
    // Each row's data holds its minutes, as stored by SetIntervalRows.
    QList<int> minutes;
    for (int row = 0; row < combo->count(); ++row)
        minutes << combo->itemData(row).toInt();
    return minutes;
}

static void SetIntervalRows(QComboBox* combo, const QList<int>& choices) {
    // Rows that already match are left alone, so the selection is not reset. Otherwise clear()
    // also drops the current row, and FillForm sets the row again afterwards.
    if (IntervalRowsOf(combo) == choices)
        return;
    combo->clear();
    for (const int minutes : choices)
        combo->addItem(PrefChoices::IntervalText(minutes, PrefWindowTexts::_Minuten()), minutes);
}

void PrefWindow::Interval_Open() {
    SetIntervalRows(Interval, PrefChoices::IntervalRowMinutes());
}

static void AddSoundRows(QComboBox* combo) {
    const auto rows = PrefChoices::SoundRows(PrefWindowTexts::_Geen(), PrefWindowTexts::_Geluid(),
                                             PrefWindowTexts::XPersonal());
    for (const auto& row : rows) {
        // A separator takes a row of its own, so the combo's rows line up with PrefChoices'
        // sixteen: rows 1 and 14 are separators.
        if (row.separator)
            combo->insertSeparator(combo->count());
        else
            combo->addItem(row.text);
    }
}

void PrefWindow::Geluid_Open() {
    AddSoundRows(Geluid);
}

void PrefWindow::Geluid1_Open() {
    AddSoundRows(Geluid1);
}

void PrefWindow::Unseen_Open() {
    Unseen->setText(Tranlation::_UnreadOnly());
}

void PrefWindow::UseMsgCount_Open() {
    UseMsgCount->setText(Tranlation::_UseMsgCount());
}

void PrefWindow::NotifyType_Open(int index) {
    // An index outside 0..3 changes nothing.
    switch (index) {
    case 0:
        NotifyType[0]->setText(Tranlation::_None());
        break;
    case 1:
        NotifyType[1]->setText(Tranlation::_Sound());
        break;
    case 2:
        NotifyType[2]->setText(Tranlation::_Visual());
        break;
    case 3:
        NotifyType[3]->setText(Tranlation::_Both());
        break;
    default:
        break;
    }
}

void PrefWindow::Geluid_Change(int row) {
    SoundPreview(Geluid, row, &PrefWindow::SoundFile);
}

void PrefWindow::Geluid1_Change(int row) {
    SoundPreview(Geluid1, row, &PrefWindow::AlertSoundFile);
}

void PrefWindow::SoundPreview(QComboBox* combo, int row, QString PrefWindow::*soundFile) {
    // init is true only while FillForm loads the form; nothing plays or opens then.
    if (init)
        return;
    switch (PrefChoices::PreviewFor(row)) {
    case PrefChoices::Preview::ProjectSound:
        ProjectSounds::Play(PrefChoices::ProjectSoundOfRow(row), QString());
        break;
    case PrefChoices::Preview::ChooseFile: {
        // The file dialog may answer after the window or the combo is gone; the QPointers then
        // turn null and the callback does nothing.
        QPointer<PrefWindow> self(this);
        QPointer<QComboBox> box(combo);
        SoundFileDialog::Open(this, [self, box, soundFile](const QString& path) {
            if (!self || !box)
                return;
            // An empty path means no file was chosen. The choice goes back to row 0 ("none"), and
            // the stored file name keeps its old value.
            if (path.isEmpty()) {
                self->SetRow(box, 0);
                return;
            }
            // The member pointer picks the field to update: SoundFile for the account form,
            // AlertSoundFile for the alert form.
            self->*soundFile = path;
            ProjectSounds::Play(ProjectSounds::UserSound, path);
        });
        break;
    }
    case PrefChoices::Preview::Nothing:
        break;
    }
}

void PrefWindow::SetRow(QComboBox* combo, int row) {
    // A row outside the combo, such as -1 or 16, shows no row at all.
    combo->setCurrentIndex(row >= 0 && row < combo->count() ? row : -1);
}

void PrefWindow::SetNotifyType(int button) {
    if (button >= 0 && button < PrefChoices::NotifyTypeCount) {
        NotifyType[button]->setChecked(true);
        return;
    }
    // A style without a button of its own: none is on, and saving stores "none".
    myNotifyGroup->setExclusive(false);
    for (QRadioButton* radio : NotifyType)
        radio->setChecked(false);
    myNotifyGroup->setExclusive(true);
}

// ---- Account list and form ----------------------------------------------------------------

void PrefWindow::FillList() {
    // The selection is cleared before the rows go, so selection-change handlers see no selected
    // row.
    AccountList->clearSelection();
    AccountList->setRowCount(0);
    for (const auto& account : MyPref::Accounts) {
        const int row = AccountList->rowCount();
        AccountList->insertRow(row);
        // A null account still gets an empty row, so row numbers stay equal to indexes in
        // MyPref::Accounts; EditAccount, DeleteAccount and SaveAccountForm depend on that.
        AccountList->setItem(row, 0, new QTableWidgetItem(account ? account->Email : QString()));
        AccountList->setItem(row, 1, new QTableWidgetItem(account ? account->MailServer : QString()));
    }
    EditButton->setEnabled(false);
    DeleteButton->setEnabled(false);
    AccountList->setCurrentCell(-1, -1);

    AlertList->clearSelection();
    AlertList->clear();
    for (const auto& alert : MyPref::Alerts)
        AlertList->addItem(alert ? alert->Email : QString());
    // The alert form is emptied and its snapshot retaken, so a refill never leaves the alert form
    // counted as unsaved.
    LoadAlertForm(AlertForm::Empty());
    DeleteAlert->setEnabled(false);
}

int PrefWindow::SelectedAccountRow() const {
    // Selection is single-row, so the first selected row is the only one.
    const QModelIndexList rows = AccountList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int PrefWindow::SelectedAlertRow() const {
    const QModelIndexList rows = AlertList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PrefWindow::AccountList_SelectionChanged() {
    const bool selected = SelectedAccountRow() > -1;
    EditButton->setEnabled(selected);
    DeleteButton->setEnabled(selected);
}

void PrefWindow::AccountList_DoubleClick() {
    EditAccount();
}

void PrefWindow::NewButton_Action() {
    // A default Account with index -1, so saving the form appends a new account.
    FillForm(Account(), -1);
}

void PrefWindow::EditButton_Action() {
    EditAccount();
}

void PrefWindow::DeleteButton_Action() {
    DeleteAccount();
}

void PrefWindow::EditAccount() {
    const int row = SelectedAccountRow();
    // A row that has no account behind it (null entry or out of range) opens nothing.
    if (row < 0 || row >= MyPref::Accounts.size() || !MyPref::Accounts[row])
        return;
    FillForm(*MyPref::Accounts[row], row);
}

void PrefWindow::DeleteAccount() {
    const int row = SelectedAccountRow();
    if (row < 0 || row >= MyPref::Accounts.size())
        return;
    // Removing shifts the later accounts up one; FillList rebuilds the rows so they match the list
    // again.
    MyPref::Accounts.removeAt(row);
    FillList();
}

void PrefWindow::FillForm(const Account& account, int index) {
    init = true;
    // ArrayIndex is the account being edited, -1 for a new one; SaveAccountForm replaces or
    // appends by it.
    ArrayIndex = index;
    const AccountFormValues values = AccountForm::Load(account);
    Email->setText(values.Email);
    MailServer->setText(values.MailServer);
    Port->setText(values.Port);
    username->setText(values.Username);
    SetNotifyType(values.NotifyType);
    Mailbox->setEditText(values.Mailbox);
    Password->setText(values.Password);
    Sticky->setChecked(values.Sticky);
    Unseen->setChecked(values.Unseen);
    UseMsgCount->setChecked(values.UseMsgCount);
    // The interval rows are rebuilt for this account before its row is chosen. A stored 45 adds a
    // 45 row, so IntervalRow finds it.
    SetIntervalRows(Interval, values.IntervalChoices);
    SetRow(Interval, values.IntervalRow);
    SetRow(Geluid, values.SoundRow);
    SoundFile = values.SoundFile;
    PagePanel1->setCurrentIndex(1);
    init = false;
    // The snapshot is taken after init is cleared and every control is set; AccountFormUnsaved
    // compares the form against it.
    myAccountLoaded = AccountFormNow();
    Email->setFocus();
}

AccountFormValues PrefWindow::AccountFormNow() const {
    AccountFormValues values;
    values.Email = Email->text();
    values.MailServer = MailServer->text();
    values.Port = Port->text();
    values.Username = username->text();
    values.Password = Password->text();
    // For the editable Mailbox choice, currentText is the typed text, whether or not it is one of
    // the rows.
    values.Mailbox = Mailbox->currentText();
    values.IntervalChoices = IntervalRowsOf(Interval);
    values.IntervalRow = Interval->currentIndex();
    values.SoundRow = Geluid->currentIndex();
    values.NotifyType = myNotifyGroup->checkedId();
    values.Sticky = Sticky->isChecked();
    values.Unseen = Unseen->isChecked();
    values.UseMsgCount = UseMsgCount->isChecked();
    values.SoundFile = SoundFile;
    return values;
}

void PrefWindow::AccountSave_Action() {
    SaveAccountForm();
}

bool PrefWindow::SaveAccountForm() {
    QString error;
    const std::shared_ptr<Account> account = AccountForm::Save(AccountFormNow(), &error);
    if (!account) {
        ShowMessage(error);
        // The port is the only check Save makes, so focus goes to the port field.
        Port->setFocus();
        return false;
    }
    // Editing an existing account replaces it at its index; a new form (-1) or an index no longer
    // in the list appends instead.
    if (ArrayIndex > -1 && ArrayIndex < MyPref::Accounts.size()) {
        if (MyPref::Accounts[ArrayIndex])
            account->KeepUnreadablePassword(*MyPref::Accounts[ArrayIndex]);
        MyPref::Accounts[ArrayIndex] = account;
    } else
        MyPref::Accounts.append(account);
    // The refill clears the list selection and empties the alert form before the list page comes
    // back.
    FillList();
    PagePanel1->setCurrentIndex(0);
    return true;
}

void PrefWindow::AccountCancel_Action() {
    // The form keeps what was typed, but it no longer counts as unsaved, since AccountFormUnsaved
    // checks for page 1.
    PagePanel1->setCurrentIndex(0);
}

// ---- Mailbox lookup -----------------------------------------------------------------------

void PrefWindow::GetMailboxes_Action() {
    // Only one lookup runs at a time, and the button is disabled until it ends.
    if (myLookup->IsRunning())
        return;
    // An empty port or "0" asks for the default port; any other text must pass ParsePort first, or
    // nothing starts.
    int port = 0; // the default port
    const QString portText = Port->text().trimmed();
    if (!portText.isEmpty() && portText != QLatin1String("0")) {
        const std::optional<int> parsed = AccountForm::ParsePort(portText);
        if (!parsed) {
            ShowMessage(AccountForm::PortError());
            return;
        }
        port = *parsed;
    }
    // Before the start: a connection that fails at once reports before Start returns.
    GetMailboxes->setEnabled(false);
    ProgressWheel1->show();
    myLookup->Start(MailServer->text(), port, username->text(), Password->text());
}

void PrefWindow::Lookup_Completed(const QStringList& rows, int inboxRow) {
    // The text shown before the lookup is kept for the case where no inbox row exists.
    const QString shown = Mailbox->currentText();
    Mailbox->clear();
    Mailbox->addItems(rows);
    // When the server lists an inbox, it becomes the shown mailbox; this replaces whatever had
    // been typed.
    if (inboxRow >= 0 && inboxRow < Mailbox->count()) {
        Mailbox->setCurrentIndex(inboxRow);
    } else {
        // No inbox to offer: the name shown before stays.
        Mailbox->setCurrentIndex(-1);
        Mailbox->setEditText(shown);
    }
    ProgressWheel1->hide();
    GetMailboxes->setEnabled(true);
}

void PrefWindow::Lookup_Failed(const QString& message) {
    ProgressWheel1->hide();
    GetMailboxes->setEnabled(true);
    ShowMessage(message);
}

// ---- Alert list and form ------------------------------------------------------------------

void PrefWindow::AlertList_SelectionChanged() {
    // Clearing the selection disables Delete but leaves the form as it was; a selected row loads
    // its alert and retakes the snapshot.
    const int row = SelectedAlertRow();
    DeleteAlert->setEnabled(row > -1);
    if (row < 0 || row >= MyPref::Alerts.size() || !MyPref::Alerts[row])
        return;
    LoadAlertForm(AlertForm::Load(*MyPref::Alerts[row]));
}

void PrefWindow::LoadAlertForm(const AlertFormValues& values) {
    Email1->setText(values.Email);
    SetRow(Geluid1, values.SoundRow);
    AlertSoundFile = values.SoundFile;
    // The snapshot that AlertFormUnsaved compares against.
    myAlertLoaded = AlertFormNow();
}

AlertFormValues PrefWindow::AlertFormNow() const {
    return AlertFormValues{Email1->text(), Geluid1->currentIndex(), AlertSoundFile};
}

void PrefWindow::SaveAlert_Action() {
    SaveAlertForm();
}

bool PrefWindow::SaveAlertForm() {
    QString error;
    // The selected row tells Save which alert the form came from; it is updated only when the
    // address is still that alert's.
    if (!AlertForm::Save(MyPref::Alerts, SelectedAlertRow(), AlertFormNow(), &error)) {
        ShowMessage(error);
        return false;
    }
    FillList();
    return true;
}

void PrefWindow::DeleteAlert_Action() {
    // A failed delete (no row selected) leaves the lists as they are.
    if (AlertForm::Delete(MyPref::Alerts, SelectedAlertRow()))
        FillList();
}

// ---- Opening and closing ------------------------------------------------------------------

void PrefWindow::Event_Open() {
    SetText();
    FillList();
}

void PrefWindow::Event_Close() {
    const SettingsSaveOutcome saved = MyPref::WritePreferences();
    if (const QString text = saved.Message(); !text.isEmpty()) {
        // The window is closing: the message stands on its own, and nothing waits for it.
        auto* box = new QMessageBox(saved.Written() ? QMessageBox::Information : QMessageBox::Warning,
                                    windowTitle(), text, QMessageBox::Ok);
        box->setObjectName(QStringLiteral("SettingsSaveMessage"));
        box->setTextFormat(Qt::PlainText); // file names shown as they are
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
        emit MessageShown(text);
    }
    // Emitted whether or not a message was shown, with the outcome of the write.
    emit SettingsSaved(saved);
}

void PrefWindow::ExitButton_Action() {
    // close() passes through closeEvent, which may refuse the close and ask about unsaved entries.
    close();
}

bool PrefWindow::AccountFormUnsaved() const {
    // The account form counts only while its page is showing; Cancel or a save returns to page 0.
    return PagePanel1->currentIndex() == 1 && AccountFormNow() != myAccountLoaded;
}

bool PrefWindow::AlertFormUnsaved() const {
    // The alert form counts whenever it differs from its snapshot, on either tab.
    return AlertFormNow() != myAlertLoaded;
}

bool PrefWindow::HasUnsavedEntries() const {
    return AccountFormUnsaved() || AlertFormUnsaved();
}

bool PrefWindow::SaveUnsavedEntries() {
    // The alert first: saving an account refills the lists, which empties the alert form.
    if (AlertFormUnsaved() && !SaveAlertForm())
        return false;
    // A failed port check stops here, so the window stays open with the error shown.
    return !AccountFormUnsaved() || SaveAccountForm();
}

void PrefWindow::AskAboutUnsavedEntries() {
    // Only one question at a time: a second close request brings the first question forward.
    if (myQuestion && myQuestion->isVisible()) {
        myQuestion->raise();
        myQuestion->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(), Tranlation::_UnsavedEntries(),
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("UnsavedQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        const QMessageBox::StandardButton answer = box->standardButton(button);
        // If saving fails, the error message shows and the window stays open; Cancel also leaves
        // it open.
        if (answer == QMessageBox::Save) {
            if (!SaveUnsavedEntries())
                return;
        } else if (answer != QMessageBox::Discard) {
            return;
        }
        // myCloseAllowed lets the second close skip the unsaved check that started the question.
        myCloseAllowed = true;
        close();
    });
    myQuestion = box;
    box->show();
}

void PrefWindow::closeEvent(QCloseEvent* event) {
    // An unsaved entry turns the close into a question; nothing is written and the window stays.
    if (!myCloseAllowed && HasUnsavedEntries()) {
        event->ignore();
        AskAboutUnsavedEntries();
        return;
    }
    // The question may still be visible when the close comes from elsewhere, such as a second
    // ExitButton click after myCloseAllowed was set.
    if (myQuestion && myQuestion->isVisible())
        myQuestion->close();
    // A lookup still under way ends here and reports to no one.
    myLookup->Cancel();
    Event_Close();
    // Cleared here so Instance builds a fresh window; WA_DeleteOnClose then deletes this one.
    if (theWindow == this)
        theWindow = nullptr;
    event->accept();
}

void PrefWindow::keyPressEvent(QKeyEvent* event) {
    // Return, Enter and Escape act as Save and Cancel only while the account form is showing;
    // other keys go to the default handling.
    const bool formShown = TabPanel1->currentIndex() == 0 && PagePanel1->currentIndex() == 1;
    if (formShown && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        AccountSave_Action();
        return;
    }
    if (formShown && event->key() == Qt::Key_Escape) {
        AccountCancel_Action();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PrefWindow::ShowMessage(const QString& text) {
    // A non-modal box parented to the window: it stays above the window, is deleted when closed,
    // and MessageShown passes its text on.
    auto* box = new QMessageBox(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    emit MessageShown(text);
}
