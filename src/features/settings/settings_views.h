#pragma once

// The pieces every section of the settings page is made of, and the Appearance section's own.

#include "core/theme/theme_controller.h"
#include "features/settings/exclusion_rules.h"
#include "kit/glass_panel.h"
#include "kit/pressable.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QTextLayout;
class QToolButton;
class QVBoxLayout;

namespace talvix {

class BackLayer;
class Tween;

namespace settings {

// A section: a glass panel with the brand-gradient icon tile, the title and the subtitle, then
// its rows 8 px apart. It is the panel itself, so the panel's shadow is not cut by a wrapper.
class Section : public GlassPanel {
    Q_OBJECT
public:
    Section(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    void addSpace(int px);
    QString title() const { return m_title->text(); }

private:
    QLabel* m_title;
    QVBoxLayout* m_rows;
};

// A row: the leading view or else the icon, the title over the subtitle (with the choice line
// under them when there is one), and the trailing controls at the end of the line; a rounded box
// in the panel colour, painted on a layer beneath it.
class Row : public QWidget {
    Q_OBJECT
public:
    Row(const QString& icon, QWidget* leading, const QString& title, const QString& subtitle,
        QList<QWidget*> trailing = {}, QWidget* choice = nullptr, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString title() const { return m_title->text(); }
    QString subtitle() const { return m_subtitle->text(); }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    BackLayer* m_surface;
};

// The exclusion rules, one painted widget for all of them: per rule its icon, the title over the
// kind and scope (and the full path on a line of its own) and a remove button at the end, each in
// the rounded box of a row, 8 px apart. Painted, not one widget per rule, so 200 rules are shown
// at once after an answer; a long path wraps anywhere, so it never widens the page.
// Keyboard: Tab focuses the current rule's remove button, Up and Down move it, Space, Enter and
// Delete press it.
class ExclusionList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;

    explicit ExclusionList(QWidget* parent = nullptr);
    ~ExclusionList() override;
    // Shows other rules in place; the current rule stays at its place in the list.
    void setRows(QList<ExclusionRow> rows);
    const QList<ExclusionRow>& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    // The rule whose remove button the keyboard is on.
    int current() const { return m_current; }
    void setCurrent(int index);
    // In this widget's coordinates, at its present width.
    QRect rowRect(int index) const;
    QRect removeRect(int index) const;
    int removeAt(const QPoint& at) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void removeRequested(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Row heights at one width, with where each row starts.
    struct Heights {
        QList<int> tops;
        QList<int> heights;
        int total = 0;
    };
    const Heights& heightsAt(int width) const;
    int rowHeight(const ExclusionRow& row, int textWidth) const;
    void dropLayouts();
    void showCurrent();

    QList<ExclusionRow> m_rows;
    mutable QHash<int, Heights> m_heights; // by widget width
    int m_current = 0;
    int m_hovered = -1;
    int m_pressed = -1;
    QFont m_titleFont;
    QFont m_textFont;
};

// A theme choice: a 190 px box with a painted preview of the theme and its label under it.
class ThemeTile : public Pressable {
    Q_OBJECT
public:
    static constexpr int kWidth = 190;
    static constexpr int kPreviewHeight = 92;
    static constexpr int kChangeMs = 200;
    static constexpr int kPreviewRadius = 10;

    ThemeTile(ThemeMode mode, QString label, bool selected, std::function<void()> onTap,
              QWidget* parent = nullptr);
    ThemeMode mode() const { return m_mode; }
    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

    struct Colours {
        QColor background;
        QColor panel;
        QColor line;
    };
    static Colours lightPreview();
    static Colours darkPreview();
    // The miniature window of one theme in `box`, on its background filling the rounded `frame`
    // (`box` or wider, the painter clipping it to `box`).
    static void paintPreview(QPainter& painter, const QRectF& box, const Colours& colours,
                             const QColor& accent, const QRectF& frame);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static void paintPreviewBase(QPainter& painter, const QRectF& box, const Colours& colours,
                                 const QRectF& frame);
    static void paintPreviewAccent(QPainter& painter, const QRectF& box, const QColor& accent);
    // The preview or previews of this mode, without their accent, or only their accent.
    void paintPreviews(QPainter& painter, const QRectF& preview, const QColor* accent) const;

    ThemeMode m_mode;
    QString m_label;
    bool m_selected;
    double m_shown;
    Tween* m_tween;
    QImage m_preview;
};

// A bell moving to the right: two blurred, fainter copies behind a sharp one. The blurs are made
// once into an image; painting only tints it.
class MotionBellIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 24;
    explicit MotionBellIcon(QWidget* parent = nullptr);
    // The white picture, made once per pixel ratio.
    static QImage picture(double dpr);
    static int picturesMade();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_tinted;
    QRgb m_tint = 0;
    double m_dpr = 0;
};

} // namespace settings
} // namespace talvix
