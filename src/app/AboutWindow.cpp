/*
 * A black, frameless splash window that exists at most once. Instance creates it, shows it and
 * gives it focus on the first call, then returns that same window while it stays open; Current
 * returns it or null. It draws a backdrop picture under three centred white labels: the name, a
 * version line and a build-date line. A press on the window or on any label closes it. Closing
 * clears the shared pointer, and WA_DeleteOnClose then deletes the widget.
 */
#include "app/AboutWindow.h"

#include "BuildInfo.h"
#include "platform/ProjectPictures.h"
#include "settings/AboutWindowTexts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
// Cleared as soon as the window closes, before Qt deletes it later, so the accessor never
// hands out a closing window.
AboutWindow* theOpen = nullptr;
// Fixed size. Layout also uses these values to centre the window on the primary screen.
constexpr int kWidth = 300;
constexpr int kHeight = 247;
} // namespace

AboutWindow* AboutWindow::Instance() {
    if (!theOpen) {
        theOpen = new AboutWindow();
        theOpen->show();
        theOpen->Event_Open();
    }
    return theOpen;
}

AboutWindow* AboutWindow::Current() {
    return theOpen;
}

// Because of WA_DeleteOnClose, closing deletes the window. closeEvent and the destructor therefore
// clear theOpen so that no dangling pointer stays behind.
AboutWindow::AboutWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

AboutWindow::~AboutWindow() {
    if (theOpen == this)
        theOpen = nullptr;
}

void AboutWindow::Layout() {
    myBackdrop = ProjectPictures::Vantler(); // none while the file cannot be read
    setObjectName(QStringLiteral("AboutWindow"));
    setFixedSize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        // Centred on the screen's geometry. For a 1920×1080 screen at the origin: x = (1920−300)/2
        // = 810 and y = (1080−247)/2 = 416.
        move(g.x() + (g.width() - kWidth) / 2, g.y() + (g.height() - kHeight) / 2);
    }
}

QLabel* AboutWindow::MakeLabel(const QString& name, const QRect& place, int pointSize, bool bold) {
    auto* label = new QLabel(this);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    // Lets eventFilter see presses on the label, so a click on the text closes the window the same
    // way a click on the window does.
    label->installEventFilter(this);
    return label;
}

void AboutWindow::CreateControls() {
    StaticText1 = MakeLabel(QStringLiteral("StaticText1"), QRect(127, 49, 167, 35), 24, true);
    StaticText1->setText(QStringLiteral("Vantler"));
    StaticText2 = MakeLabel(QStringLiteral("StaticText2"), QRect(1, 132, 299, 20), 10, false);
    StaticText3 = MakeLabel(QStringLiteral("StaticText3"), QRect(1, 155, 299, 20), 10, false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(4000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &AboutWindow::Timer1_Action);
    // The labels' open handlers.
    StaticText2->setText(VersionLine());
    StaticText3->setText(BuildDateLine());
}

void AboutWindow::Event_Open() {
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

QString AboutWindow::XVersion() {
    return AboutWindowTexts::XVersion();
}

QString AboutWindow::Builddate() {
    return AboutWindowTexts::Builddate();
}

QString AboutWindow::VersionLine() {
    return XVersion() + QLatin1Char(' ') +
           QStringLiteral("%1.%2.%3.%4")
               .arg(VANTLER_MAJOR_VERSION)
               .arg(VANTLER_MINOR_VERSION)
               .arg(VANTLER_BUG_VERSION)
               .arg(VANTLER_NONRELEASE_VERSION);
}

QString AboutWindow::BuildDateLine() {
    return Builddate() + QLatin1Char(' ') + QStringLiteral(VANTLER_BUILD_DATE);
}

void AboutWindow::Timer1_Action() {
    // Closes through theOpen, so a call that comes after the window has already closed does
    // nothing.
    if (theOpen)
        theOpen->close();
}

bool AboutWindow::Event_MouseDown() {
    if (theOpen)
        theOpen->close();
    return false;
}

void AboutWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Event_MouseDown();
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    // Presses on a label are consumed by returning true after closing. Every other event goes to
    // the base filter.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QLabel*>(watched)) {
        Event_MouseDown();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AboutWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The picture is drawn over the black fill at the top-left corner. If it could not be loaded,
    // only the fill shows.
    if (!myBackdrop.isNull())
        QPainter(this).drawImage(0, 0, myBackdrop);
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // theOpen is cleared before the base handler runs, so Current already returns null while the
    // close is being processed.
    if (theOpen == this)
        theOpen = nullptr;
    QWidget::closeEvent(event);
}
