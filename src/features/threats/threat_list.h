#pragma once

#include "kit/framed_list.h"

#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <optional>

namespace talvix {

// What a threat row can be pressed on.
enum class RowControl { none, check, fix, ignore, safe, remove, details };

// One open threat, digested once per load so painting reads no JSON.
struct ThreatRow {
    QJsonObject json;
    QString id;
    QString file;
    QString path;
    QString sentence;
    bool dangerous = false;
    std::optional<QString> name;
    QList<QPair<QString, QString>> details;
    // The sentence's wrapped line count at one width, worked out on demand.
    mutable int wrapWidth = -1;
    mutable int sentenceLines = 1;

    static ThreatRow from(const QJsonObject& json);
};

// The page's one scrolling list: row 0 holds the header panel, then one row per open threat, and
// the last row holds the sections below them. The header and the sections are widgets; the
// threat rows are painted.
class ThreatListModel : public FramedListModel {
    Q_OBJECT
public:
    explicit ThreatListModel(QObject* parent = nullptr);

    // Replaces the threat rows; the header and section rows stay (and so do their widgets).
    void setThreats(const QList<QJsonObject>& threats);
    int itemCount() const override { return int(m_rows.size()); }
    int threatCount() const { return itemCount(); }
    const ThreatRow& threat(int i) const { return m_rows.at(i); }
    // -1 for the header and the sections.
    int threatAt(int row) const { return itemAt(row); }

    // What the rows show besides their threat; read while painting.
    void setView(const QSet<QString>* selected, const QSet<QString>* expanded, const bool* busy);
    bool selected(const QString& id) const { return m_selected && m_selected->contains(id); }
    bool expanded(const QString& id) const { return m_expanded && m_expanded->contains(id); }
    bool busy() const { return m_busy && *m_busy; }
    // Every threat row repaints.
    void refresh();

protected:
    QString itemText(int i) const override { return m_rows.at(i).file; }
    QString itemToolTip(int i) const override { return m_rows.at(i).path; }

private:
    QList<ThreatRow> m_rows;
    const QSet<QString>* m_selected = nullptr;
    const QSet<QString>* m_expanded = nullptr;
    const bool* m_busy = nullptr;
};

// Where everything of one threat row lies, in the list's coordinates.
struct ThreatRowGeometry {
    QRect panel;
    QRect check;
    QRect icon;
    QRect name;
    QRect pill;
    QRect sentence;
    QRect path;
    QList<QRect> detailLines;
    QRect fix;
    QRect ignore;
    QRect safe;
    QRect remove;
    QRect details;

    QRect rectOf(RowControl control) const;
    RowControl controlAt(const QPoint& point) const;
};

class ThreatRowDelegate : public FramedListDelegate {
    Q_OBJECT
public:
    static constexpr int kSide = 24;
    static constexpr int kFirstGap = 16;
    static constexpr int kGap = 10;

    ThreatRowDelegate(ThreatListModel* model, QObject* parent = nullptr);

    void setHover(int threat, RowControl control);

    ThreatRowGeometry geometry(int threat, const QRect& item) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int sentenceLines(const ThreatRow& row, int width) const;
    void paintButton(QPainter& painter, const QRect& box, const QString& label, const QString& icon,
                     const QString& trailing, bool tonal, bool enabled, bool hover,
                     const QColor& color) const;

    ThreatListModel* m_model;
    int m_hoverThreat = -1;
    RowControl m_hoverControl = RowControl::none;
    QFont m_nameFont;
    QFont m_pillFont;
    QFont m_sentenceFont;
    QFont m_pathFont;
    QFont m_detailFont;
    QFont m_buttonFont;
};

class ThreatListView : public FramedListView {
    Q_OBJECT
public:
    explicit ThreatListView(ThreatListModel* model, QWidget* parent = nullptr);

    ThreatListModel* threatModel() const { return m_model; }
    ThreatRowDelegate* rowDelegate() const { return m_delegate; }
    // A control of threat i in the viewport's coordinates (empty when the row is not laid out).
    QRect controlRect(int threat, RowControl control) const;

signals:
    // `at` is the control's bottom-left corner on screen, for menus.
    void controlPressed(int threat, RowControl control, QPoint at);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::pair<int, RowControl> hit(const QPoint& point) const;
    bool enabled(RowControl control) const;

    ThreatListModel* m_model;
    ThreatRowDelegate* m_delegate;
    std::pair<int, RowControl> m_pressed{-1, RowControl::none};
    std::pair<int, RowControl> m_hover{-1, RowControl::none};
};

} // namespace talvix
