#pragma once

#include <QColor>
#include <QPainter>
#include <QStringList>
#include <QTableView>

// A list with columns that paints every even row in alternateColor and selected rows itself,
// dark blue with bold white text, whether or not the list has the focus.
class AlternatingList : public QTableView {
    Q_OBJECT
public:
    explicit AlternatingList(QWidget* parent = nullptr);

    bool alternateRows = false;
    QColor alternateColor = Qt::black;

    // The fill of a cell's background; invalid: no fill of its own.
    QColor BackgroundOf(int row, bool selected) const;
    // The width a column needs to show each of these texts whole, also in the bold of a selected
    // row, and its heading whole with a sort indicator beside it.
    int NeededWidth(int column, const QStringList& texts) const;

    // Room left of and right of a cell's text.
    static constexpr int CellPadding = 4;

signals:
    // Raised after the list painted a cell's background.
    void cellBackgroundPaint(QPainter* painter, int row, int column);
};
