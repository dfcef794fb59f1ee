/*
 * Keeps which junk categories and parts are ticked, and turns the ticks into check states, sizes
 * and a cleaning request. A category that lists parts has its ticks stored as part ids under its
 * key in m_parts; one that doesn't is just a key in m_categories. reset fills both stores, the
 * toggles edit them, and the queries read them against the categories passed in. After a clean,
 * afterClean takes the request built by cleanRequest, returns what is left and drops the ticks of
 * the chosen keys.
 */
#include "features/cleanup/junk_selection.h"

#include "core/format/format.h"

#include <QJsonArray>

namespace talvix::cleanup {

void PickedParts::add(const QString& id) {
    // A second add must stop here: m_order would hold the id twice, and remove takes out just one
    // entry, leaving the list and the set out of step.
    if (m_ids.contains(id))
        return;
    m_ids.insert(id);
    m_order.append(id);
}

void PickedParts::remove(const QString& id) {
    if (!m_ids.remove(id))
        return;
    m_order.removeOne(id);
}

void PickedParts::clear() {
    m_order.clear();
    m_ids.clear();
}

int freePartCount(const JunkCategory& category) {
    int n = 0;
    for (const JunkPart& part : category.parts)
        n += part.inUse() ? 0 : 1;
    return n;
}

JunkCategory without(const JunkCategory& category, const QSet<QString>& ids) {
    JunkCategory left = category;
    // The size is rebuilt from the parts that stay: parts of 60 and 25 with the 60 removed leave
    // 25.
    left.parts.clear();
    left.bytes = 0;
    for (const JunkPart& part : category.parts) {
        if (ids.contains(part.id))
            continue;
        left.parts.append(part);
        left.bytes = addBytes(left.bytes, part.bytes);
    }
    left.moreParts = 0;
    return left;
}

void JunkSelection::reset(const QList<JunkCategory>& categories, bool preselect) {
    m_parts.clear();
    m_categories.clear();
    for (const JunkCategory& c : categories) {
        const bool on = preselect && c.defaultOn;
        if (c.listsParts()) {
            // Creates the entry even when nothing gets ticked, so a category with parts starts
            // with an empty pick.
            PickedParts& set = m_parts[c.key];
            if (on) {
                for (const JunkPart& part : c.parts) {
                    if (!part.inUse())
                        set.add(part.id);
                }
            }
        } else if (on) {
            m_categories.insert(c.key);
        }
    }
}

const PickedParts& JunkSelection::picked(const QString& key) const {
    // A shared empty pick stands in for a missing key, so a lookup can return a reference without
    // adding to the map.
    static const PickedParts none;
    const auto it = m_parts.constFind(key);
    return it == m_parts.constEnd() ? none : *it;
}

Qt::CheckState JunkSelection::state(const JunkCategory& category) const {
    if (!category.listsParts())
        return m_categories.contains(category.key) ? Qt::Checked : Qt::Unchecked;
    const int n = picked(category.key).size();
    if (n == 0)
        return Qt::Unchecked;
    // Measured against the parts not in use, as those are all selectAll can tick: with 5 parts, 2
    // of them in use, 3 ticks already mean Checked.
    return n < freePartCount(category) ? Qt::PartiallyChecked : Qt::Checked;
}

bool JunkSelection::ticked(const JunkCategory& category, const QString& partId) const {
    return picked(category.key).contains(partId);
}

qint64 JunkSelection::selectedOf(const JunkCategory& category) const {
    if (!category.listsParts())
        return m_categories.contains(category.key) ? category.bytes : 0;
    const PickedParts& set = picked(category.key);
    if (set.isEmpty())
        return 0;
    qint64 sum = 0;
    qint64 listed = 0;
    bool anyInUse = false;
    for (const JunkPart& part : category.parts) {
        listed = addBytes(listed, part.bytes);
        anyInUse = anyInUse || part.inUse();
        if (set.contains(part.id))
            sum = addBytes(sum, part.bytes);
    }
    // A fully ticked category is cleaned whole, its unlisted smaller parts too.
    if (category.moreParts > 0 && !anyInUse && state(category) == Qt::Checked)
        sum = addBytes(sum, std::max<qint64>(0, category.bytes - listed));
    return sum;
}

qint64 JunkSelection::selectedTotal(const QList<JunkCategory>& categories) const {
    qint64 total = 0;
    for (const JunkCategory& c : categories)
        total = addBytes(total, selectedOf(c));
    return total;
}

void JunkSelection::toggleCategory(const JunkCategory& category) {
    if (!category.listsParts()) {
        // remove returns false when the key was absent, so one call both unticks and tells whether
        // to tick.
        if (!m_categories.remove(category.key))
            m_categories.insert(category.key);
        return;
    }
    // A partly ticked category goes to fully ticked first; the next toggle clears it.
    if (state(category) == Qt::Checked)
        selectNone(category);
    else
        selectAll(category);
}

void JunkSelection::togglePart(const JunkCategory& category, const QString& partId) {
    PickedParts& set = m_parts[category.key];
    if (set.contains(partId))
        set.remove(partId);
    else
        set.add(partId);
}

void JunkSelection::selectAll(const JunkCategory& category) {
    PickedParts& set = m_parts[category.key];
    set.clear();
    for (const JunkPart& part : category.parts) {
        if (!part.inUse())
            set.add(part.id);
    }
}

void JunkSelection::selectNone(const JunkCategory& category) {
    m_parts[category.key].clear();
}

CleanRequest JunkSelection::cleanRequest(const QList<JunkCategory>& categories) const {
    CleanRequest request;
    for (const JunkCategory& c : categories) {
        const Qt::CheckState s = state(c);
        if (s == Qt::Unchecked)
            continue;
        request.chosen.append(c);
        request.keys.append(c.key);
        request.anyToBin = request.anyToBin || c.toBin;
        if (!c.listsParts())
            continue;
        const PickedParts& set = picked(c.key);
        request.tickedIds.insert(c.key, QSet<QString>(set.inOrder().begin(), set.inOrder().end()));
        // Cleaned in part: a mixed one, or one whose parts in use must not go with the rest.
        if (s == Qt::PartiallyChecked || freePartCount(c) != c.parts.size())
            request.parts.insert(c.key, QJsonArray::fromStringList(set.inOrder()));
    }
    return request;
}

QList<JunkCategory> JunkSelection::afterClean(const QList<JunkCategory>& categories,
                                              const CleanRequest& request) {
    const QSet<QString> chosen(request.keys.begin(), request.keys.end());
    QList<JunkCategory> left;
    for (const JunkCategory& c : categories) {
        if (!chosen.contains(c.key)) {
            left.append(c);
            continue;
        }
        if (!c.listsParts())
            continue;
        const JunkCategory rest = without(c, request.tickedIds.value(c.key));
        // Nothing is left to show once the remaining parts add up to zero bytes.
        if (rest.bytes > 0)
            left.append(rest);
    }
    // Ticks are dropped just for the chosen keys, so a partly cleaned category comes back unticked
    // while the others keep their picks.
    for (const QString& key : request.keys) {
        if (m_parts.contains(key))
            m_parts[key].clear();
        m_categories.remove(key);
    }
    return left;
}

} // namespace talvix::cleanup
