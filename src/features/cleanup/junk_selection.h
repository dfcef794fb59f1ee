#pragma once

// What the user chose to clean: ticked parts of the categories that list parts and ticked
// categories without parts, the three-state check of each category, the chosen bytes, and the
// clean request built from it.

#include "features/cleanup/junk_answers.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace talvix::cleanup {

// A set of part ids that remembers the order they were added in (the clean request sends them
// so).
class PickedParts {
public:
    bool contains(const QString& id) const { return m_ids.contains(id); }
    int size() const { return int(m_order.size()); }
    bool isEmpty() const { return m_order.isEmpty(); }
    const QStringList& inOrder() const { return m_order; }
    void add(const QString& id);
    void remove(const QString& id);
    void clear();

private:
    QStringList m_order;
    QSet<QString> m_ids;
};

int freePartCount(const JunkCategory& category);
// Its listed parts but the given ids, its bytes their sum, no unlisted parts.
JunkCategory without(const JunkCategory& category, const QSet<QString>& ids);

struct CleanRequest {
    QStringList keys;
    QJsonObject parts;                       // key -> array of ids, for the categories cleaned only in part
    QList<JunkCategory> chosen;              // ticked or mixed, in list order
    QHash<QString, QSet<QString>> tickedIds; // of the chosen categories that list parts
    bool anyToBin = false;
};

class JunkSelection {
public:
    // Forgets every tick; with `preselect` ticks what a fresh scan ticks: every category whose
    // "default_on" is not false, with all its free parts.
    void reset(const QList<JunkCategory>& categories, bool preselect);

    Qt::CheckState state(const JunkCategory& category) const;
    qint64 selectedOf(const JunkCategory& category) const;
    qint64 selectedTotal(const QList<JunkCategory>& categories) const;
    bool ticked(const JunkCategory& category, const QString& partId) const;
    // The category's picked parts (an empty set when it has none).
    const PickedParts& picked(const QString& key) const;
    bool categoryPicked(const QString& key) const { return m_categories.contains(key); }

    // The category's check: ticked goes to none, mixed or unticked to every free part.
    void toggleCategory(const JunkCategory& category);
    void togglePart(const JunkCategory& category, const QString& partId);
    void selectAll(const JunkCategory& category);
    void selectNone(const JunkCategory& category);

    CleanRequest cleanRequest(const QList<JunkCategory>& categories) const;
    // The list right after a clean: chosen categories without parts go, the others keep only
    // what was not ticked, and nothing of theirs stays ticked.
    QList<JunkCategory> afterClean(const QList<JunkCategory>& categories, const CleanRequest& request);

private:
    QHash<QString, PickedParts> m_parts;
    QSet<QString> m_categories;
};

} // namespace talvix::cleanup
