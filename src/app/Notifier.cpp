#include "app/Notifier.h"

#include "app/MyGrowlMBS.h"
#include "app/MyGrowlNotificationMBS.h"
#include "app/NoticeStack.h"
#include "app/NotifyWindow.h"
#include "platform/desktop/DesktopNotifications.h"
#include "settings/MyPref.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

Notifier::Notifier(QObject* parent) : QObject(parent) {}

Notifier::~Notifier() {
    // The binding outlives us in the settings module; the notification object does not.
    myNoti.reset();
}

bool Notifier::OpenGrowl() {
    return OpenGrowl(QDBusConnection::sessionBus());
}

bool Notifier::OpenGrowl(const QDBusConnection& bus) {
    myNoti.reset();
    myBinding = std::make_shared<MyGrowlMBS>(bus);
    MyPref::myGrowl = myBinding;
    connect(myBinding->Service(), &DesktopNotifications::StateChanged, this, &Notifier::Flush);
    return myBinding->LoadFramework();
}

void Notifier::OpenNotification() {
    if (MyPref::GrowlRunning && myBinding && myBinding->IsInstalled() && myBinding->IsRunning())
        myNoti = std::make_unique<MyGrowlNotificationMBS>(myBinding.get());
}

Notifier::Route Notifier::ChooseRoute(bool bound, bool answered, bool installed, bool running) {
    if (!bound)
        return Route::NoticeWindow;
    if (!answered)
        return Route::Wait;
    return installed && running ? Route::Service : Route::NoticeWindow;
}

Notifier::Route Notifier::CurrentRoute() const {
    // Only the binding this notifier made: a stand-in put into the settings module does not post.
    const bool bound = MyPref::GrowlRunning && myBinding && MyPref::myGrowl == myBinding;
    if (!bound)
        return Route::NoticeWindow;
    const DesktopNotifications* service = myBinding->Service();
    return ChooseRoute(true, service->IsKnown(), service->IsInstalled(), service->IsRunning());
}

void Notifier::GrowlNotify(const QString& name, const QString& title, const QString& description,
                           bool sticky) {
    KeyedNotify(QString(), name, title, description, sticky);
}

void Notifier::KeyedNotify(const QString& key, const QString& name, const QString& title,
                           const QString& description, bool sticky) {
    const Post post{name, title, description, sticky, key};
    if (!key.isEmpty())
        myWaiting.removeIf([&](const Post& p) { return p.key == key; });
    // Earlier notices that still wait go first.
    if (!myWaiting.isEmpty() || CurrentRoute() == Route::Wait) {
        myWaiting.append(post);
        return;
    }
    Deliver(post);
}

void Notifier::Withdraw(const QString& key) {
    myWaiting.removeIf([&](const Post& p) { return p.key == key; });
    ++myKeyedSerial[key]; // a post still on its way is taken off when it arrives
    if (const uint id = myKeyedIds.take(key); id && myBinding)
        myBinding->Service()->Close(id);
    if (QPointer<NotifyWindow> window = myKeyedWindows.take(key))
        window->close();
}

void Notifier::WithdrawAll(const QString& keyPrefix) {
    QStringList keys;
    for (auto it = myKeyedSerial.cbegin(); it != myKeyedSerial.cend(); ++it)
        if (it.key().startsWith(keyPrefix))
            keys << it.key();
    for (const Post& post : std::as_const(myWaiting))
        if (!post.key.isEmpty() && post.key.startsWith(keyPrefix))
            keys << post.key;
    keys.removeDuplicates();
    for (const QString& key : std::as_const(keys))
        Withdraw(key);
}

void Notifier::Flush() {
    while (!myWaiting.isEmpty() && CurrentRoute() != Route::Wait)
        Deliver(myWaiting.takeFirst());
}

void Notifier::Deliver(const Post& post) {
    const QString key = post.key;
    // A notice window of the same key goes; a notice of the service is replaced in place.
    if (QPointer<NotifyWindow> old = myKeyedWindows.take(key); old && !key.isEmpty())
        old->close();
    // Answers of the bus may come after this notifier is gone.
    const QPointer<Notifier> self(this);
    // Whether this post of key is still the one that stands: none came or was withdrawn since.
    const int serial = key.isEmpty() ? 0 : ++myKeyedSerial[key];
    auto current = [self, key, serial] {
        return key.isEmpty() || (self && self->myKeyedSerial.value(key) == serial);
    };
    // Whether the notice is on the screen in a window now.
    auto openWindow = [self, key, current](const QString& title, const QString& description, bool sticky) {
        if (!current())
            return false;
        NotifyWindow* window = OpenNoticeWindow(title, description, sticky);
        if (self && !key.isEmpty() && window)
            self->myKeyedWindows.insert(key, window);
        return window != nullptr;
    };
    if (CurrentRoute() != Route::Service) {
        openWindow(post.title, post.description, post.sticky);
        return;
    }
    // The service may have come up after start-up: the notification object is made now.
    if (!myNoti)
        myNoti = std::make_unique<MyGrowlNotificationMBS>(myBinding.get());
    myNoti->Description = post.description;
    myNoti->IsSticky = post.sticky;
    myNoti->Name = post.name;
    myNoti->Priority = 0;
    myNoti->Title = post.title;
    // A notice the service refused or did not answer in time is shown in a notice window
    // instead; an id that comes after that window is closed by the service binding.
    std::function<void(uint)> posted;
    if (!key.isEmpty())
        posted = [self, key, current](uint id) {
            if (!self)
                return;
            if (current())
                self->myKeyedIds.insert(key, id);
            else if (self->myBinding)
                self->myBinding->Service()->Close(id); // withdrawn or outdated while on its way
        };
    myNoti->PostNotification([openWindow, title = post.title, description = post.description,
                              sticky = post.sticky] { return openWindow(title, description, sticky); },
                             key.isEmpty() ? 0u : myKeyedIds.value(key), posted);
}

NotifyWindow* Notifier::OpenNoticeWindow(const QString& title, const QString& description, bool sticky) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return nullptr;
    const QRect available = screen->availableGeometry();
    auto place = [&available] {
        QList<QRect> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                open << w->geometry();
        return NoticeStack::Place(available, open);
    };
    std::optional<QPoint> at = place();
    // A full screen: the oldest notice makes way, so none is hidden behind another.
    while (!at) {
        NotifyWindow* oldest = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<NotifyWindow*>(w);
                n && n->isVisible() && (!oldest || n->Serial < oldest->Serial))
                oldest = n;
        if (!oldest)
            break;
        oldest->close();
        at = place();
    }
    // Other windows of ours fill the screen: the first place, as before.
    const QPoint where = at.value_or(
        QPoint(available.left() + available.width() - (NoticeStack::Width + 2), available.top() + 15));
    auto* window = new NotifyWindow();
    window->setGeometry(where.x(), where.y(), NoticeStack::Width, NoticeStack::Height);
    window->setWindowTitle(title);
    window->WindowTitle = title;
    window->Description->setText(description);
    window->SetSticky(sticky);
    window->show();
    return window;
}
