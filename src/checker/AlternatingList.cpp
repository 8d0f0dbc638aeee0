/*
 * A table view that paints its own cells through a delegate and measures column widths. Each cell
 * gets the fill chosen by BackgroundOf, then the cellBackgroundPaint signal with the painter moved
 * to the cell's corner, then its text elided to fit, in bold white on selected rows and plain
 * black elsewhere. NeededWidth measures in bold and sizes the heading as the header would draw it,
 * so a column that fits stays fitting when a row is selected or the list is sorted.
 */
#include "checker/AlternatingList.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

namespace {
// Paints each cell: the list's own background (alternating, or dark blue when selected), then
// the text, bold white on selected rows and plain black elsewhere.
class AlternatingDelegate : public QStyledItemDelegate {
public:
    explicit AlternatingDelegate(AlternatingList* list) : QStyledItemDelegate(list), myList(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // An invalid colour (alternating off, or an odd unselected row) means no fill is drawn
        // here.
        const QColor fill = myList->BackgroundOf(index.row(), selected);
        if (fill.isValid())
            painter->fillRect(option.rect, fill);
        painter->save();
        // Receivers of the signal draw in cell coordinates, with (0,0) at the cell's top-left;
        // save and restore keep this shift away from the text drawn below.
        painter->translate(option.rect.topLeft());
        emit myList->cellBackgroundPaint(painter, index.row(), index.column());
        painter->restore();

        const QColor ink = selected ? QColor(Qt::white) : QColor(Qt::black);
        painter->save();
        painter->setPen(ink);
        QFont font = option.font;
        font.setBold(selected);
        painter->setFont(font);
        const QString shown = index.data(Qt::DisplayRole).toString();
        const QVariant align = index.data(Qt::TextAlignmentRole);
        // When the model gives no alignment, the text sits at the left and is centred vertically.
        const Qt::Alignment alignment =
            align.isValid() ? Qt::Alignment(align.toInt()) : (Qt::AlignLeft | Qt::AlignVCenter);
        // The text keeps CellPadding clear at each side: a 100-pixel cell leaves 92 pixels, and
        // longer text is cut at the right with an ellipsis.
        const QRect area =
            option.rect.adjusted(AlternatingList::CellPadding, 0, -AlternatingList::CellPadding, 0);
        painter->drawText(area, int(alignment),
                          QFontMetrics(font).elidedText(shown, Qt::ElideRight, area.width()));
        painter->restore();
    }

private:
    AlternatingList* myList;
};
} // namespace

AlternatingList::AlternatingList(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new AlternatingDelegate(this));
}

// Checked in this order: with alternateRows off nothing is filled, not even selected rows; a
// selected row is dark blue; an unselected even row gets alternateColor (row 0 and row 2 do, row 1
// does not).
QColor AlternatingList::BackgroundOf(int row, bool selected) const {
    if (!alternateRows)
        return {};
    if (selected)
        return QColor(0x1E, 0x1E, 0x64);
    if (row % 2 == 0)
        return alternateColor;
    return {};
}

int AlternatingList::NeededWidth(int column, const QStringList& texts) const {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int need = 0;
    for (const QString& text : texts)
        need = qMax(need, metrics.horizontalAdvance(text) + 2 * CellPadding + 1);
    // The heading as the header draws it: its own font, bold when its column is highlighted.
    const QHeaderView* header = horizontalHeader();
    QFont headerFont = header->font();
    headerFont.setBold(true);
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = column;
    option.text = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    option.textAlignment = header->defaultAlignment();
    // A sort indicator is set so the size leaves room for it, whether or not the column is sorted.
    option.sortIndicator = QStyleOptionHeader::SortDown;
    option.fontMetrics = QFontMetrics(headerFont);
    const QSize heading =
        header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
    return qMax(need, heading.width());
}
