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
// Every fade step reaches the window system at once (a compositor reads the window's opacity
// from it), and the title bar reads the title alone, without the program's name appended.
class NotifyWindow : public QWidget {
    Q_OBJECT

public:
    explicit NotifyWindow(QWidget* parent = nullptr);

    // The notice's title (also the window title).
    QString WindowTitle;
    // Windows opened earlier have lower numbers.
    const quint64 Serial;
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
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Event_Open();
    void SetAlpha(float alpha);
    // Puts the fade's alpha on the window and hands it to the window system.
    void ShowAlpha();
    void WinClose();

    NoticeFade myFade;
    bool mySticky = false;
};
