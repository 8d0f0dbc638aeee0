#include "platform/TrayBadge.h"
#include "platform/desktop/StatusItem.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

// The count as the tray's picture shows it, read back from the pixels.
namespace {

const QColor kBadge(0xD0, 0x20, 0x20);

std::string Text(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
}

// The badge's white text on a dark picture: a pixel is ink when its green is high (the picture
// and the badge have little).
QImage Ink(const QImage& image) {
    QImage mask(image.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGreen(image.pixel(x, y)) > 128)
                mask.setPixel(x, y, 1);
    return mask;
}

QRect InkBox(const QImage& mask) {
    QRect box;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.pixelIndex(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Runs of columns holding ink: one per glyph of a badge's text.
int Glyphs(const QImage& mask) {
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < mask.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < mask.height() && !ink; ++y)
            ink = mask.pixelIndex(x, y) != 0;
        runs += ink && !inRun;
        inRun = ink;
    }
    return runs;
}

// The text alone, drawn in the badge's font on the badge's colour with room all round.
QImage Reference(const QString& text) {
    QImage canvas(400, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kBadge);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(StatusItem::BadgeFont(text));
    p.setPen(Qt::white);
    p.drawText(QPoint(20, 80), text);
    return canvas;
}

TEST(StatusItemGui, EveryCountDrawsItsWholeBadgeInsideThePicture) {
    QImage dark(64, 64, QImage::Format_ARGB32_Premultiplied);
    dark.fill(QColor(0x10, 0x10, 0x40));
    const struct {
        qint64 count;
        const char* badge;
    } cases[] = {{1, "1"},       {99, "99"},     {999, "999"},     {1000, "1000"},
                 {9999, "9999"}, {12345, "12k"}, {123456, "99k+"}, {4294967295LL, "99k+"}};
    for (const auto& c : cases) {
        const QString title = QString::number(c.count);
        ASSERT_EQ(TrayBadge::Text(title), QString::fromLatin1(c.badge)) << c.count;
        const QImage drawn = StatusItem::Compose(dark, title);
        ASSERT_EQ(drawn.size(), QSize(64, 64));
        // For a look at them: VANTLER_ARTIFACT_DIR=folder.
        if (const QString dir = qEnvironmentVariable("VANTLER_ARTIFACT_DIR"); !dir.isEmpty())
            drawn.save(dir + QStringLiteral("/badge-") + title + QStringLiteral(".png"));
        const QImage ink = Ink(drawn);
        const QRect box = InkBox(ink);
        ASSERT_FALSE(box.isNull()) << c.count;
        // Nothing touches the picture's edge: no glyph is cut off.
        EXPECT_TRUE(QRect(1, 1, 62, 62).contains(box)) << c.count << ": ink " << Text(box);
        EXPECT_EQ(Glyphs(ink), int(qstrlen(c.badge))) << c.count;

        // The ink is the plan's text, glyph for glyph.
        const QImage reference = Ink(Reference(QString::fromLatin1(c.badge)));
        const QRect refBox = InkBox(reference);
        ASSERT_EQ(box.size(), refBox.size())
            << c.count << ": drawn " << Text(box) << ", the text alone " << Text(refBox);
        int differ = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x)
                differ += ink.pixelIndex(box.x() + x, box.y() + y) !=
                          reference.pixelIndex(refBox.x() + x, refBox.y() + y);
        EXPECT_LE(differ, box.width() * box.height() / 50) << c.count << ": " << differ << " pixels differ";
        // Large enough to read once the tray scales the picture down.
        EXPECT_GE(box.height(), 12) << c.count;
    }
}

TEST(StatusItemGui, TheToolTipKeepsTheExactCount) {
    StatusItem item;
    const QImage bare = item.Rendered();
    item.SetTitle(QStringLiteral("4294967295"));
    EXPECT_EQ(item.ToolTip(), QStringLiteral("Vantler (4294967295)"));
    EXPECT_NE(item.Rendered(), bare);
    item.SetTitle(QString());
    EXPECT_EQ(item.ToolTip(), QStringLiteral("Vantler"));
    EXPECT_EQ(item.Rendered(), bare);
}

// Trays ask the icon for its picture at their own sizes (a status-notifier host gets 22 and 64
// pixels, a docked tray has it painted at its height): each shows the current count.
TEST(StatusItemGui, TheTrayIconShowsTheCurrentPictureAtEverySizeATrayAsksFor) {
    StatusItem item;
    for (const QString& title : {QStringLiteral("7"), QStringLiteral("1234"), QString()}) {
        SCOPED_TRACE(title.toStdString());
        item.SetTitle(title);
        const QIcon icon = item.Icon();
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{item.Rendered().size()});
        EXPECT_EQ(icon.pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  item.Rendered());
        for (int side : {16, 22, 32}) {
            const QImage expected =
                item.Rendered().scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            EXPECT_EQ(icon.pixmap(side).toImage().convertToFormat(expected.format()), expected) << side;
            QImage painted(side, side, QImage::Format_ARGB32_Premultiplied);
            painted.fill(Qt::transparent);
            QPainter p(&painted);
            icon.paint(&p, painted.rect());
            p.end();
            EXPECT_EQ(painted, expected) << "painted at " << side;
        }
    }
}

TEST(StatusItemGui, AMenuNotExportedKeepsItsQtTexts) {
    // No tray host here, as in a docked (XEmbed) tray: Qt shows the menu itself.
    QMenu menu;
    QAction* action = menu.addAction(QStringLiteral("ci_bot && co"));
    StatusItem item;
    item.SetMenu(&menu);
    EXPECT_FALSE(item.MenuExported());
    menu.addAction(QStringLiteral("a_b"));
    EXPECT_EQ(action->text(), QStringLiteral("ci_bot && co"));
    EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("a_b"));
    item.SetMenu(nullptr);
}

} // namespace
