#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace talvix {

class ElidedLabel;
class GlassPanel;

// A behaviour-protection entry: "credential" or "attack", and the engine's object.
using BlockedEntry = QPair<QString, QJsonObject>;

// What the rows of the three lists show, worked out from the engine's objects.
struct SectionTexts {
    static QString trustedName(const QJsonObject& file);
    static QString trustedLine(const QJsonObject& file);
    static QString blockedTitle(const BlockedEntry& entry);
    static QString blockedTip(const BlockedEntry& entry);
    static QString actionLabel(const QString& action);
    static QString historyLabel(const QString& status);
    static QString historyIcon(const QString& status);
    static QString clearedMessage(qint64 count, bool history);
};

// One row of the trusted, blocked or dealt-with list; its data changes in place.
class SectionRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { trusted, blocked, history };
    SectionRow(Kind kind, std::function<void(const QString& sha, const QString& name)> onUntrust,
               QWidget* parent = nullptr);
    void setTrusted(const QJsonObject& file);
    void setBlocked(const BlockedEntry& entry);
    void setHistory(const QJsonObject& entry);

    QString title() const;
    QString trailing() const;
    QPushButton* untrustButton() const { return m_untrust; }

private:
    void setIcon(const QString& icon, const QColor& color);

    Kind m_kind;
    std::function<void(const QString&, const QString&)> m_onUntrust;
    QString m_sha;
    QLabel* m_icon;
    ElidedLabel* m_title;
    ElidedLabel* m_sub = nullptr;
    QLabel* m_trailing = nullptr;
    QPushButton* m_untrust = nullptr;
};

// The three lists below the open threats: trusted files, behaviour protection's record and the
// threats already dealt with. Each section is there only while its list holds something.
class ThreatSections : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHistoryShown = 30;

    struct Actions {
        std::function<void(const QString& sha, const QString& name)> onUntrust;
        std::function<void()> onClearBlocked;
        std::function<void()> onClearHistory;
    };
    explicit ThreatSections(Actions actions, QWidget* parent = nullptr);

    void set(const QList<QJsonObject>& trusted, const QList<BlockedEntry>& blocked,
             const QList<QJsonObject>& history, bool busy);

    QWidget* trustedSection() const { return m_trustedBox; }
    QWidget* blockedSection() const { return m_blockedBox; }
    QWidget* historySection() const { return m_historyBox; }
    QList<SectionRow*> trustedRows() const { return shownRows(m_trustedRows); }
    QList<SectionRow*> blockedRows() const { return shownRows(m_blockedRows); }
    QList<SectionRow*> historyRows() const { return shownRows(m_historyRows); }
    QPushButton* clearBlockedButton() const { return m_clearBlocked; }
    QPushButton* clearHistoryButton() const { return m_clearHistory; }

private:
    static QList<SectionRow*> shownRows(const QList<SectionRow*>& rows);
    // Grows or hides pooled rows so that `count` are shown.
    void fit(QList<SectionRow*>& rows, QVBoxLayout* into, int count, SectionRow::Kind kind);

    Actions m_actions;
    QWidget* m_trustedBox;
    QWidget* m_blockedBox;
    QWidget* m_historyBox;
    QVBoxLayout* m_trustedList;
    QVBoxLayout* m_blockedList;
    QVBoxLayout* m_historyList;
    QPushButton* m_clearBlocked;
    QPushButton* m_clearHistory;
    QList<SectionRow*> m_trustedRows;
    QList<SectionRow*> m_blockedRows;
    QList<SectionRow*> m_historyRows;
};

} // namespace talvix
