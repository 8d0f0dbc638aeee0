#include "checker/MenuOrder.h"

#include <QHash>
#include <algorithm>

MenuOrder MenuOrder::Plan(const QStringList& present, const QStringList& wanted) {
    MenuOrder order;
    order.kept.fill(-1, wanted.size());
    order.inPlace.fill(false, wanted.size());

    QHash<QString, qsizetype> at;
    at.reserve(present.size());
    for (qsizetype i = present.size() - 1; i >= 0; --i)
        at.insert(present[i], i); // the first of repeated keys wins
    QList<bool> used(present.size(), false);
    for (qsizetype w = 0; w < wanted.size(); ++w) {
        const auto found = at.constFind(wanted[w]);
        if (found == at.constEnd() || used[*found])
            continue;
        order.kept[w] = *found;
        used[*found] = true;
    }
    for (qsizetype i = 0; i < present.size(); ++i)
        if (!used[i])
            order.gone.append(i);

    // The longest run of kept items whose present indexes rise in wanted order stays in place
    // (patience sorting: tails[k] is the wanted index ending the best run of length k + 1).
    QList<qsizetype> tails, previous(wanted.size(), -1);
    for (qsizetype w = 0; w < wanted.size(); ++w) {
        if (order.kept[w] < 0)
            continue;
        const auto pos = std::lower_bound(tails.begin(), tails.end(), order.kept[w],
                                          [&order](qsizetype t, qsizetype v) { return order.kept[t] < v; });
        const qsizetype k = pos - tails.begin();
        previous[w] = k > 0 ? tails[k - 1] : -1;
        if (pos == tails.end())
            tails.append(w);
        else
            *pos = w;
    }
    for (qsizetype w = tails.isEmpty() ? -1 : tails.last(); w >= 0; w = previous[w])
        order.inPlace[w] = true;
    return order;
}
