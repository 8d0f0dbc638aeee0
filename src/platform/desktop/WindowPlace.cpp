#include "platform/desktop/WindowPlace.h"

#include "platform/desktop/WindowSystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// How much of a title bar's length must lie on a screen for the pointer to grab it.
constexpr int GripLength = 40;

qint64 OverlapArea(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// The frame's strip above the content (the title bar); a frame without one, its top row.
QRect TitleBar(const QRect& frame, int height) {
    return QRect(frame.left(), frame.top(), frame.width(), qMax(1, height));
}

// Reachable: its full height and a grip of its length (all of it, if shorter) on one screen.
bool Reachable(const QRect& titleBar, const QList<QRect>& areas) {
    const int grip = qMin(GripLength, titleBar.width());
    for (const QRect& area : areas) {
        const QRect shown = titleBar.intersected(area);
        if (shown.height() == titleBar.height() && shown.width() >= grip)
            return true;
    }
    return false;
}

// The area the frame overlaps most; the first (the primary screen's) if it is on none.
QRect MostlyOn(const QRect& frame, const QList<QRect>& areas) {
    QRect most = areas.first();
    qint64 mostOverlap = 0;
    for (const QRect& area : areas) {
        const qint64 overlap = OverlapArea(frame, area);
        if (overlap > mostOverlap) {
            mostOverlap = overlap;
            most = area;
        }
    }
    return most;
}

// The rectangle around every area the frame overlaps; the first area's if it is on none.
QRect AroundScreensUnder(const QRect& frame, const QList<QRect>& areas) {
    QRect around;
    for (const QRect& area : areas)
        if (frame.intersects(area))
            around |= area;
    return around.isEmpty() ? areas.first() : around;
}

// Each side longer than the bounds' is cut to theirs and starts where they start.
QRect ShrunkTo(QRect frame, const QRect& bounds) {
    if (frame.width() > bounds.width()) {
        frame.setWidth(bounds.width());
        frame.moveLeft(bounds.left());
    }
    if (frame.height() > bounds.height()) {
        frame.setHeight(bounds.height());
        frame.moveTop(bounds.top());
    }
    return frame;
}

QRect MovedInto(QRect frame, const QRect& area) {
    frame = ShrunkTo(frame, area);
    frame.moveLeft(qBound(area.left(), frame.left(), area.left() + area.width() - frame.width()));
    frame.moveTop(qBound(area.top(), frame.top(), area.top() + area.height() - frame.height()));
    return frame;
}

QList<QRect> Usable(const QList<QRect>& screens) {
    QList<QRect> areas;
    for (const QRect& area : screens)
        if (!area.isEmpty())
            areas << area;
    return areas;
}

// The content within the frame moved to placed: it keeps its margins within the frame.
QRect ContentOf(const QRect& content, const QRect& frame, const QRect& placed) {
    return placed.adjusted(content.left() - frame.left(), content.top() - frame.top(),
                           content.right() - frame.right(), content.bottom() - frame.bottom());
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
            myMoved = false;
            Place();
            myLooks = 0;
            myTimer.start();
        } else if (watched == myWindow && event->type() == QEvent::Hide) {
            myTimer.stop();
            // Shown again, it opens where it was left: the window manager places a window whose
            // place the program never set anew at each showing.
            if (QWindow* handle = myWindow->windowHandle())
                handle->setGeometry(handle->geometry());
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
            // No window manager frames it: the content alone is placed.
            myTimer.stop();
            Place();
        }
    }

    void Place() { Place(myWindow->geometry(), myWindow->frameGeometry()); }
    void Place(const QRect& content, const QRect& frame) {
        // A window moved by its content alone, before the frame was known, may have its frame's
        // border still past the edge: the move is finished with the whole frame inside.
        const QList<QRect> areas = WindowPlace::AvailableAreas();
        const QRect placed = myMoved ? WindowPlace::ContentInside(content, frame, areas)
                                     : WindowPlace::ContentWithinReach(content, frame, areas);
        if (placed != content) {
            myWindow->setGeometry(placed);
            myMoved = true;
        }
    }

    QWidget* myWindow;
    QTimer myTimer;
    int myLooks = 0;
    bool myMoved = false; // at this showing
};

} // namespace

QRect WindowPlace::ContentWithinReach(const QRect& content, const QRect& frame, const QList<QRect>& screens) {
    const QList<QRect> areas = Usable(screens);
    if (areas.isEmpty() || content.isEmpty() || !frame.contains(content))
        return content;
    QRect placed = ShrunkTo(frame, AroundScreensUnder(frame, areas));
    if (!Reachable(TitleBar(placed, content.top() - frame.top()), areas))
        placed = MovedInto(placed, MostlyOn(placed, areas));
    return ContentOf(content, frame, placed);
}

QRect WindowPlace::ContentInside(const QRect& content, const QRect& frame, const QList<QRect>& screens) {
    const QList<QRect> areas = Usable(screens);
    if (areas.isEmpty() || content.isEmpty() || !frame.contains(content))
        return content;
    return ContentOf(content, frame, MovedInto(frame, MostlyOn(frame, areas)));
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
