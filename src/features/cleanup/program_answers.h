#pragma once

// The uninstaller's engine answers, read once at the edge: the installed programs with the
// removable preinstalled apps, what an uninstalled program left behind, and the counts of the
// removals.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace talvix::cleanup {

// The vendor's own removal tool of a program that resists its uninstaller.
struct RemovalTool {
    QString vendor;
    QString url;
    // Only a secure web page is offered: the engine opens whatever it is sent.
    bool offered() const;
};

struct Program {
    QString id;
    QString name;
    QString publisher;
    std::optional<QString> installed;
    qint64 bytes = 0;
    std::optional<QString> pup; // what makes it unwanted
    bool trialware = false;
    std::optional<RemovalTool> protectedRemoval;
    // Kept lower-cased for the search and the name order.
    QString searchText; // name, a space, publisher
    QString nameKey;

    // 2 unwanted, 1 trial, 0 the rest.
    int rank() const;
};

// A preinstalled app of Windows that can be removed.
struct Preinstalled {
    QString name;
    QString package;
};

struct ProgramsAnswer {
    QList<Program> programs;
    QList<Preinstalled> bloatware;
};

// Lenient, as the lists are shown as they come: anything but an object in a list is left out, a
// list that is no list is empty, and every shown value is taken in its text form.
ProgramsAnswer programsFrom(const QJsonObject& answer);

struct Leftover {
    QString path;
    qint64 bytes = 0;
};

struct LeftoversAnswer {
    bool stillInstalled = false;
    QList<Leftover> leftovers;
};

// Throws ModelError when "leftovers" is no list.
LeftoversAnswer leftoversFrom(const QJsonObject& answer);
// The count under `key` ("moved", "removed"); throws ModelError when it is missing.
qint64 countFrom(const QJsonObject& answer, const QString& key);

} // namespace talvix::cleanup
