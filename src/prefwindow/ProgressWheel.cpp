/*
 * Draws a ring of twelve spokes whose opacity fades around the circle, and moves the opaque spoke
 * one place every 80 ms. The timer runs only while the widget is shown; each tick advances the
 * step and requests a repaint.
 */
#include "prefwindow/ProgressWheel.h"

#include <QPainter>

namespace {
constexpr int Spokes = 12;
}

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent) {
    myTimer.setInterval(80);
    connect(&myTimer, &QTimer::timeout, this, [this] {
        myStep = (myStep + 1) % Spokes;
        update();
    });
}

void ProgressWheel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidthF(qMax<qreal>(1.5, side / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < Spokes; ++i) {
        QColor color = pen.color();
        // At step 0, spoke 11 is fully opaque and spoke 0 sits at 0.15; at step 1, spoke 0 becomes
        // the opaque one, so the brightest spoke advances one place per tick.
        color.setAlphaF(0.15 + 0.85 * ((i + Spokes - myStep) % Spokes) / (Spokes - 1.0));
        pen.setColor(color);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        painter.rotate(360.0 / Spokes);
    }
}

void ProgressWheel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    myTimer.start();
}

void ProgressWheel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    myTimer.stop();
}
