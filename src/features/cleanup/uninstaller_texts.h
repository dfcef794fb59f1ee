#pragma once

// The uninstaller's words and its list order, apart from the widgets so they can be checked as
// tables.

#include "features/cleanup/program_answers.h"

#include <QList>
#include <QString>
#include <optional>

namespace talvix::cleanup {

// The rows a collapsed list shows.
inline constexpr int kFirstRows = 10;

enum class UninstallerTone { danger, warning, plain };

struct UninstallerStatus {
    QString text;
    UninstallerTone tone = UninstallerTone::plain;
};

// Of the whole list, whatever the search hides.
UninstallerStatus uninstallerStatus(const QList<Program>& programs);

// "Unwanted: it …", the guard, the publisher and the date, joined by " · "; empty when none.
QString programDetail(const Program& program);

// The indices of the programs shown, in order: the search on name and publisher, unwanted then
// trial programs first, then `sortKey` ("size", "date", "name") within each group, and only the
// first rows while the list is collapsed and nothing is searched for.
QList<int> shownPrograms(const QList<Program>& programs, const QString& query, const QString& sortKey,
                         bool showAll);

// "Show all N" or "Show fewer" under the list; none while searching or with 10 programs or fewer.
std::optional<QString> showAllText(int programs, const QString& query, bool showAll);

QString removeCountText(int chosen);
QString vendorButtonText(const RemovalTool& tool);
QString stillInstalledText(const QString& name);
QString leftoversMovedText(qint64 moved);
QString bloatRemovedText(qint64 removed);

} // namespace talvix::cleanup
