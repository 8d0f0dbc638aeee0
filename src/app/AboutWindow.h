#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The About box, which doubles as the start-up splash: a borderless black box centred on the
// main screen with the program's picture, its name, the version line and the build-date line.
// A click anywhere closes it; its timer (off unless the start-up switches it on) closes it
// after 4 s. At most one is open; Instance() gives it, or makes and shows a new one.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    static AboutWindow* Instance();
    // The open one, or nullptr; never makes a window.
    static AboutWindow* Current();

    ~AboutWindow() override;

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QTimer* Timer1 = nullptr;

    static QString XVersion();
    static QString Builddate();
    // "Version 2.1.0.3" and "Build date: 2009-03-07" as the build gives them.
    static QString VersionLine();
    static QString BuildDateLine();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AboutWindow();
    QLabel* MakeLabel(const QString& name, const QRect& place, int pointSize, bool bold);
    void Layout();
    void CreateControls();
    void Event_Open();
    void Timer1_Action();
    bool Event_MouseDown();

    QImage myBackdrop;
};
