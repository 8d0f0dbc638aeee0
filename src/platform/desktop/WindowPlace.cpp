#include "platform/desktop/WindowPlace.h"

#include "platform/desktop/WindowSystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

qint64 OverlapArea(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// Watches one window: at each show it is placed by its content at once, then again once the
// window manager has framed it. The frame comes a little after the show (the window manager
// reparents the window and announces the frame's extents), and never without a window manager.
class Keeper : public QObject {
public:
    static constexpr const char* Name = "WindowPlaceKeeper";

    explicit Keeper(QWidget* window) : QObject(window), myWindow(window) {
        setObjectName(QString::fromLatin1(Name));
        myTimer.setInterval(25);
        connect(&myTimer, &QTimer::timeout, this, &Keeper::Look);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == myWindow && event->type() == QEvent::Show) {
            Place();
            myLooks = 0;
            myTimer.start();
        } else if (watched == myWindow && event->type() == QEvent::Hide) {
            myTimer.stop();
        }
        return false;
    }

private:
    static constexpr int MostLooks = 80; // two seconds

    void Look() {
        if (const auto framed = WindowSystem::FramedPlace(myWindow)) {
            myTimer.stop();
            Place(framed->content, framed->frame);
        } else if (++myLooks >= MostLooks) {
            // No window manager frames it: the content is kept on the screen.
            myTimer.stop();
            Place();
        }
    }

    void Place() { Place(myWindow->geometry(), myWindow->frameGeometry()); }
    void Place(const QRect& content, const QRect& frame) {
        const QRect placed = WindowPlace::ContentInside(content, frame, WindowPlace::AvailableAreas());
        if (placed != content)
            myWindow->setGeometry(placed);
    }

    QWidget* myWindow;
    QTimer myTimer;
    int myLooks = 0;
};

} // namespace

QRect WindowPlace::ContentInside(const QRect& content, const QRect& frame, const QList<QRect>& areas) {
    if (areas.isEmpty() || content.isEmpty() || !frame.contains(content))
        return content;
    for (const QRect& area : areas)
        if (area.contains(frame))
            return content;
    // The screen the frame is mostly on; a frame on no screen goes to the primary one.
    QRect area = areas.first();
    qint64 most = 0;
    for (const QRect& candidate : areas) {
        const qint64 overlap = OverlapArea(frame, candidate);
        if (overlap > most) {
            most = overlap;
            area = candidate;
        }
    }
    if (area.isEmpty())
        return content;
    QRect placed = frame;
    placed.setWidth(qMin(frame.width(), area.width()));
    placed.setHeight(qMin(frame.height(), area.height()));
    placed.moveLeft(qBound(area.left(), frame.left(), area.left() + area.width() - placed.width()));
    placed.moveTop(qBound(area.top(), frame.top(), area.top() + area.height() - placed.height()));
    // The content keeps its margins within the frame.
    return placed.adjusted(content.left() - frame.left(), content.top() - frame.top(),
                           content.right() - frame.right(), content.bottom() - frame.bottom());
}

void WindowPlace::KeepOnScreen(QWidget* window) {
    if (window && !window->findChild<QObject*>(QString::fromLatin1(Keeper::Name), Qt::FindDirectChildrenOnly))
        new Keeper(window);
}

QList<QRect> WindowPlace::AvailableAreas() {
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    return areas;
}
