#pragma once

// What the protective DNS and firewall cards say and which colour their headers take.

#include "features/internet/internet_format.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace talvix::internet {

// The DNS card's header colour: safe while protective DNS is on, else the brand colour.
ColorRole dnsColor(const std::optional<QJsonObject>& state);
// The toast after a switch, from the answer's "on" and the one before; the bool is true for a
// change that holds (success), false for an answer that changed nothing (info).
struct DnsOutcome {
    QString text;
    bool changed;
};
DnsOutcome dnsOutcome(bool wasOn, const QJsonObject& answer);

// The firewall header: neutral before the first state, safe when "enabled", else danger.
ColorRole firewallColor(const std::optional<QJsonObject>& state);

// One chip per network profile, in the engine's order.
struct ProfileChip {
    QString label; // "Public"
    bool on;
};
QList<ProfileChip> profileChips(const QJsonObject& state);

// "Outgoing · game.exe · port 27015/UDP".
QString ruleSummary(const QJsonObject& rule);
QString ruleSubtitle(const QJsonObject& rule);

// The add-rule dialog's checks: the problem sentence, or none. `taken` are the group's rule names.
// `fileExists` tells whether a file (not a folder) is at a path; it may block, so the dialog runs
// it off the UI thread.
struct NewRule {
    QString name;
    QString direction;
    QString action;
    QString protocol;
    QString port;
    QString program;
};
// Trims and cleans what was typed; the port keeps its digits as typed.
NewRule cleanedRule(NewRule typed);
// The problems found without the disk, in their order; the program's existence is checked last.
std::optional<QString> ruleProblem(const NewRule& rule, const QList<QString>& taken);
inline const QString kMissingProgram = QStringLiteral("Talvix can't find that program. Check the path.");
bool programFileExists(const QString& path);

} // namespace talvix::internet
