/*
 * Turns the engine's JSON about protective DNS and the firewall into header colours and sentences,
 * and checks a rule the user typed. The functions keep no state and draw nothing; they return
 * values for the cards to show. A JSON field that is missing or of the wrong type reads as false
 * or empty, so the texts fall back instead of failing. For a new rule, cleanedRule has to run
 * before ruleProblem, because the emptiness tests there do not trim.
 */
#include "features/internet/firewall_texts.h"

#include "core/validation.h"

#include <QFileInfo>
#include <algorithm>

namespace talvix::internet {

ColorRole dnsColor(const std::optional<QJsonObject>& state) {
    return state && state->value(QStringLiteral("on")).toBool() ? &ShieldColors::safe : &ShieldColors::brand;
}

DnsOutcome dnsOutcome(bool wasOn, const QJsonObject& answer) {
    const bool on = answer.value(QStringLiteral("on")).toBool();
    // The state in the answer decides, not the wish behind the switch; an answer without "on"
    // counts as off.
    if (on == wasOn)
        return {QStringLiteral("Protective DNS wasn't changed."), false};
    if (on)
        return {QStringLiteral(
                    "Protective DNS is on. Every app on this computer now avoids known dangerous sites."),
                true};
    return {QStringLiteral("Protective DNS is off. Your earlier DNS settings are back."), true};
}

ColorRole firewallColor(const std::optional<QJsonObject>& state) {
    if (!state)
        return &ShieldColors::muted;
    return state->value(QStringLiteral("enabled")).toBool() ? &ShieldColors::safe : &ShieldColors::danger;
}

QList<ProfileChip> profileChips(const QJsonObject& state) {
    QList<ProfileChip> chips;
    const QJsonObject profiles = state.value(QStringLiteral("profiles")).toObject();
    for (const QString& name : profiles.keys()) {
        QString label = name;
        // Writing to the first character needs a non-empty string, so an empty profile name passes
        // through as it is.
        if (!label.isEmpty())
            label[0] = label[0].toUpper();
        chips.append({label, profiles.value(name).toBool()});
    }
    return chips;
}

QString ruleSummary(const QJsonObject& rule) {
    QStringList parts;
    const QString program = rule.value(QStringLiteral("program")).toString();
    if (!program.isEmpty()) {
        // The later of the two separators wins, since a path may mix them. In C:\Games\game.exe it
        // sits at 8 and the text from 9 on is game.exe; with no separator both searches give -1
        // and the whole string stays.
        const qsizetype cut =
            std::max(program.lastIndexOf(QLatin1Char('\\')), program.lastIndexOf(QLatin1Char('/')));
        parts << program.mid(cut + 1);
    }
    const QString port = rule.value(QStringLiteral("port")).toString();
    if (!port.isEmpty()) {
        const QString protocol = rule.value(QStringLiteral("protocol")).toString();
        parts << QStringLiteral("port ") + port +
                     (protocol.isEmpty() ? QString() : QLatin1Char('/') + protocol);
    }
    return parts.join(QStringLiteral(" · "));
}

QString ruleSubtitle(const QJsonObject& rule) {
    // Anything but the exact word Outbound, a missing direction included, reads as Incoming.
    const QString direction = rule.value(QStringLiteral("direction")).toString() == QStringLiteral("Outbound")
                                  ? QStringLiteral("Outgoing")
                                  : QStringLiteral("Incoming");
    const QString summary = ruleSummary(rule);
    return summary.isEmpty() ? direction : direction + QStringLiteral(" · ") + summary;
}

NewRule cleanedRule(NewRule typed) {
    typed.name = typed.name.trimmed();
    typed.port = typed.port.trimmed();
    typed.program = cleanPath(typed.program);
    return typed;
}

std::optional<QString> ruleProblem(const NewRule& rule, const QList<QString>& taken) {
    // The first problem found is the one returned, so a rule with several shows them one at a
    // time.
    if (rule.name.isEmpty())
        return QStringLiteral("Give the rule a name.");
    if (rule.port.isEmpty() && rule.program.isEmpty())
        return QStringLiteral("Fill in a program, a port, or both.");
    if (std::optional<QString> port = portProblem(rule.port))
        return port;
    // The name identifies the rule in every request, so two may not share it in any case.
    for (const QString& name : taken) {
        if (name.compare(rule.name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("A rule with that name already exists.");
    }
    return std::nullopt;
}

bool programFileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace talvix::internet
