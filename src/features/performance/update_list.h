#pragma once

#include "features/performance/performance_answers.h"
#include "features/performance/performance_texts.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <optional>

namespace talvix {

class SpinnerTicker;

namespace performance {

// One outdated app as its row shows it.
struct UpdateRow {
    UpdateApp app;
    std::optional<UpdateJob> job;
    RowEnd end = RowEnd::update;

    // The message lines under the version, in order, with their colour roles.
    struct Line {
        QString text;
        QColor ShieldColors::*color;
        int weight;
    };
    QList<Line> lines() const;
    // The row ends in a button (an app without an id has none).
    bool hasButton() const;
};

QList<UpdateRow> updateRows(const UpdateAnswer& answer);

// The rows of an update answer, the first `shown` of them in the list.
class UpdateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AppIdRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<UpdateRow> rows, qsizetype shown);
    // Rows past `shown` leave the list, missing ones join it; the others stay as they are.
    void setShown(qsizetype shown);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const UpdateRow& row(int i) const { return m_rows.at(i); }
    // The row of the app with this id, or -1 when it is not in the list.
    int rowOf(const QString& id) const;

private:
    QList<UpdateRow> m_rows;
    qsizetype m_shown = 0;
};

// Paints one row: the app's tile, its name, versions and messages, and the end (spinner, check
// mark or button). Row heights are measured once per row and width.
class UpdateRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 4; // between rows

    explicit UpdateRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int rowHeight(const UpdateRow& row, int width, bool last) const;
    // The end's box (spinner and word, check mark or button) in a row's rect.
    QRect endRect(const UpdateRow& row, const QRect& rect, bool last) const;
    void setRowWidth(int width) { m_width = width; }
    void forgetHeights() { m_heights.clear(); }
    // The row under the mouse, whose button shows hovered; -1 for none.
    void setHovered(int row) { m_hovered = row; }
    // The row whose button has the keyboard's focus ring; -1 for none.
    void setFocused(int row) { m_focused = row; }
    // The clock the updating rows' spinners turn with.
    void setTicker(const SpinnerTicker* ticker) { m_ticker = ticker; }

private:
    struct Fonts {
        QFont name;
        QFont small;
        QFont message;
        QFont updating;
        QFont button;
    };
    const Fonts& fonts() const;
    QSize endSize(const UpdateRow& row) const;
    int textWidth(const UpdateRow& row, int width) const;
    int wrappedHeight(const QString& text, const QFont& font, int width) const;

    int m_width = 600;
    int m_hovered = -1;
    int m_focused = -1;
    const SpinnerTicker* m_ticker = nullptr;
    mutable std::optional<Fonts> m_fonts;
    mutable QHash<QString, int> m_wrapped;    // font, width and text to wrapped height
    mutable QHash<int, QList<int>> m_heights; // width to each row's height (-1: unknown)
};

// The app updater's rows, as tall as they are (the page scrolls, not the list). A row's button
// is pressed with the mouse, or with Space or Enter on the current row.
class UpdateList : public QListView {
    Q_OBJECT
public:
    explicit UpdateList(QWidget* parent = nullptr);
    UpdateListModel* rows() const { return m_model; }
    void setRows(QList<UpdateRow> rows, qsizetype shown);
    void setShown(qsizetype shown);

    // The button of row `row` in the viewport, or an empty rect for a row without one.
    QRect buttonRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The button of the row for this app was pressed.
    void pressed(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int buttonAt(const QPoint& pos) const;
    void setHovered(int row);
    void showFocus();
    void updateSpinning();
    void updateRow(int row);

    UpdateListModel* m_model;
    UpdateRowDelegate* m_delegate;
    SpinnerTicker* m_ticker;
    int m_lastWidth = -1;
    int m_hovered = -1;
    int m_pressed = -1;
};

} // namespace performance
} // namespace talvix
