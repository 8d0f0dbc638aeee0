/*
 * Builds the program's notice panel and drives its life. The constructor sets the window flags, a
 * fixed size, a plain-text label and three timers, then starts the fade-in. StartTimer and
 * StopTimer step the NoticeFade every 50 ms and hand each alpha to ShowAlpha. Timer1 starts the
 * fade-out unless the notice is sticky. When the fade-out ends, or a sticky notice is clicked,
 * WinClose stops every timer and closes the window, which then deletes itself.
 */
#include "app/NotifyWindow.h"

#include "app/NoticeStack.h"
#include "platform/desktop/WindowSystem.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace {
// Shared by all notice windows and pre-incremented, so the first window gets Serial 1, the next 2,
// and so on in order of opening.
quint64 opened = 0;
} // namespace

NotifyWindow::NotifyWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Serial(++opened) {
    // With this, close() in WinClose also deletes the window, so no owner has to free it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(NoticeStack::Width, NoticeStack::Height);
    setWindowTitle(QStringLiteral("Untitled"));

    Description = new QLabel(this);
    QFont font = Description->font();
    font.setPointSize(10);
    Description->setFont(font);
    Description->setGeometry(4, 8, 222, 55);
    Description->setWordWrap(true);
    Description->setAlignment(Qt::AlignCenter);
    // Text from mail is shown as it stands, never as markup or links.
    Description->setTextFormat(Qt::PlainText);
    Description->setTextInteractionFlags(Qt::NoTextInteraction);
    Description->setStyleSheet(QStringLiteral("color: #000000"));
    Description->setText(QStringLiteral("Untitled"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &NotifyWindow::Timer1_Action);
    // Timer1 runs from construction: after 10 s it starts the fade-out, unless SetSticky(true) has
    // stopped it first.
    Timer1->start();
    StartTimer = new QTimer(this);
    StartTimer->setInterval(50);
    connect(StartTimer, &QTimer::timeout, this, &NotifyWindow::StartTimer_Action);
    StopTimer = new QTimer(this);
    StopTimer->setInterval(50);
    connect(StopTimer, &QTimer::timeout, this, &NotifyWindow::StopTimer_Action);

    // Starts at alpha 0; StartTimer then raises it in 50 ms steps.
    Event_Open();
}

void NotifyWindow::Event_Open() {
    SetAlpha(0.0f);
    StartTimer->start();
}

void NotifyWindow::SetSticky(bool sticky) {
    mySticky = sticky;
    if (sticky) {
        // Stopping StopTimer as well halts a fade-out already under way.
        Timer1->stop();
        StopTimer->stop();
    }
}

void NotifyWindow::SetAlpha(float alpha) {
    myFade.Alpha = alpha;
    ShowAlpha();
}

void NotifyWindow::ShowAlpha() {
    // The clamp keeps the opacity within 0 to 1, even if a fade step goes past either end.
    setWindowOpacity(std::clamp(myFade.Alpha, 0.0f, 1.0f));
    // Qt only queues the property change; a compositor must see every step.
    WindowSystem::Flush();
}

void NotifyWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window exists now, with the title Qt gave it.
    WindowSystem::SetExactTitle(this, windowTitle());
}

void NotifyWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Each later title change is applied again, so the title bar keeps showing the exact title.
    if (event->type() == QEvent::WindowTitleChange)
        WindowSystem::SetExactTitle(this, windowTitle());
}

void NotifyWindow::Timer1_Action() {
    // Only a notice that is not sticky begins to fade out; StopTimer_Action then does the steps.
    if (!mySticky)
        StopTimer->start();
}

void NotifyWindow::StartTimer_Action() {
    // StepIn reports when the fade-in is complete; the last step is still shown after the timer
    // stops.
    if (myFade.StepIn())
        StartTimer->stop();
    ShowAlpha();
}

void NotifyWindow::StopTimer_Action() {
    // The final alpha is shown before the window closes, so the compositor sees the last step.
    const bool done = myFade.StepOut();
    ShowAlpha();
    if (done) {
        StopTimer->stop();
        WinClose();
    }
}

void NotifyWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The click is accepted in every case, so it goes no further; only a sticky notice closes on
    // it.
    if (mySticky)
        WinClose();
}

void NotifyWindow::WinClose() {
    Timer1->stop();
    StartTimer->stop();
    StopTimer->stop();
    close();
}
