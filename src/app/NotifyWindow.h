#pragma once

#include "app/NoticeFade.h"

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The program's own notice: a small floating panel without buttons that takes no focus, shows
// the notice's title in its title bar and its description as centred plain text, fades in over
// half a second, holds ten seconds, fades out and closes itself. A sticky notice holds until
// it is clicked; a click on any other notice does nothing. Nobody keeps a pointer to it.
class NotifyWindow : public QWidget {
    Q_OBJECT

public:
    explicit NotifyWindow(QWidget* parent = nullptr);

    // The notice's title (also the window title).
    QString WindowTitle;
    QLabel* Description;
    QTimer* Timer1;
    QTimer* StartTimer;
    QTimer* StopTimer;

    // A sticky notice does not fade out; a click closes it.
    void SetSticky(bool sticky);
    bool Sticky() const { return mySticky; }
    float Alpha() const { return myFade.Alpha; }

    void Timer1_Action();
    void StartTimer_Action();
    void StopTimer_Action();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Event_Open();
    void SetAlpha(float alpha);
    void WinClose();

    NoticeFade myFade;
    bool mySticky = false;
};
