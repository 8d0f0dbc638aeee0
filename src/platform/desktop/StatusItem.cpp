#include "StatusItem.h"

#include "platform/TrayBadge.h"
#include "platform/desktop/DbusMenuLabels.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace {
constexpr int kSide = 64;    // drawn at this size; the tray scales it to its own
constexpr int kBadgePad = 3; // room either side of the badge's text
std::function<bool()> availability;

// The tray's picture as an icon that scales it when asked, keeping nothing. A picture icon
// (QIcon of a pixmap) keeps every size a tray asks for in the application-wide pixmap cache under
// that pixmap's own key: with a new picture for every new count, the cache kept filling with
// sizes of pictures long gone.
class PictureIcon : public QIconEngine {
public:
    explicit PictureIcon(QImage picture) : myPicture(std::move(picture)) {}
    QIconEngine* clone() const override { return new PictureIcon(myPicture); }
    QString key() const override { return QStringLiteral("VantlerTrayPicture"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {myPicture.size()}; }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return myPicture.size().scaled(size, Qt::KeepAspectRatio);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(Scaled(size));
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const QImage picture = Scaled(rect.size());
        QRect target(QPoint(), picture.size());
        target.moveCenter(rect.center());
        painter->drawImage(target.topLeft(), picture);
    }

private:
    QImage Scaled(const QSize& size) const {
        return size == myPicture.size()
                   ? myPicture
                   : myPicture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QImage myPicture;
};
} // namespace

StatusItem::StatusItem(QObject* parent) : QObject(parent), myIcon(new QSystemTrayIcon(this)) {
    connect(myIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { Activated(static_cast<int>(r)); });
    myImage = FallbackImage();
    Refresh();
}

StatusItem::~StatusItem() {
    myIcon->setContextMenu(nullptr);
}

bool StatusItem::Available() {
    return availability ? availability() : QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItem::SetAvailabilityForTests(std::function<bool()> answer) {
    availability = std::move(answer);
}

void StatusItem::SetImage(const QImage& image) {
    myImage = image.isNull() ? FallbackImage() : image;
    Refresh();
}

void StatusItem::SetTitle(const QString& title) {
    if (title == myTitle)
        return;
    myTitle = title;
    Refresh();
}

QString StatusItem::ToolTip() const {
    // The exact title: the picture may show a count in short.
    const QString name = QStringLiteral("Vantler");
    return myTitle.isEmpty() ? name : name + QStringLiteral(" (") + myTitle + QStringLiteral(")");
}

void StatusItem::SetMenu(QMenu* menu) {
    delete myLabels;
    myMenu = menu;
    myIcon->setContextMenu(menu);
    // Qt gives the menu a form of its own only when it exports it over dbusmenu; its texts then
    // follow dbusmenu's shortcut rules.
    if (menu && menu->platformMenu())
        myLabels = new DbusMenuLabels(menu, this);
}

bool StatusItem::MenuExported() const {
    return myLabels != nullptr;
}

void StatusItem::Show() {
    myIcon->show();
}

QIcon StatusItem::Icon() const {
    return myIcon->icon();
}

bool StatusItem::IsVisible() const {
    return myIcon->isVisible();
}

void StatusItem::Refresh() {
    myRendered = Compose(myImage, myTitle);
    myIcon->setIcon(QIcon(new PictureIcon(myRendered)));
    myIcon->setToolTip(ToolTip());
}

void StatusItem::Activated(int reason) {
    // The context menu opens by itself on the right button; a left click opens it too.
    if (reason != QSystemTrayIcon::Trigger || !myMenu)
        return;
    QRect where = myIcon->geometry();
    myMenu->popup(where.isValid() ? where.bottomLeft() : QCursor::pos());
}

QImage StatusItem::FallbackImage() {
    QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(4, 14, kSide - 8, kSide - 28);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 3));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawRoundedRect(body, 4, 4);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    flap.lineTo(body.center().x(), body.center().y() + 2);
    flap.lineTo(body.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    return img;
}

QImage StatusItem::Compose(const QImage& picture, const QString& title) {
    QImage img = picture.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (img.size() != QSize(kSide, kSide)) {
        QImage square(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter(&square).drawImage((kSide - img.width()) / 2, (kSide - img.height()) / 2, img);
        img = square;
    }
    const QString text = TrayBadge::Text(title);
    if (text.isEmpty())
        return img;
    const QFont font = BadgeFont(text);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text);
    const int h = metrics.ascent() + metrics.descent() + 2;
    const int w = qMin(kSide, qMax(h, textWidth + 2 * kBadgePad));
    const QRect badge(kSide - w, kSide - h, w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0x20, 0x20));
    p.drawRoundedRect(QRectF(badge), h / 2.0, h / 2.0);
    // Whole pixels, so the same text always draws the same.
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPoint(badge.left() + (w - textWidth) / 2, badge.top() + 1 + metrics.ascent()), text);
    return img;
}

QFont StatusItem::BadgeFont(const QString& text) {
    QFont font;
    font.setBold(true);
    // The largest size at which every character lies inside the picture.
    int size = text.size() > 2 ? 26 : 34;
    for (; size > 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const QRect ink = metrics.tightBoundingRect(text);
        if (metrics.horizontalAdvance(text) + 2 * kBadgePad <= kSide && ink.width() + 2 <= kSide &&
            metrics.ascent() + metrics.descent() + 2 <= kSide / 2)
            break;
    }
    font.setPixelSize(size);
    return font;
}
