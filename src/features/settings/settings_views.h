#pragma once

// The pieces every section of the settings page is made of, and the Appearance section's own.

#include "core/theme/theme_controller.h"
#include "features/settings/exclusion_rules.h"
#include "kit/glass_panel.h"
#include "kit/pressable.h"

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
// in the panel colour.
class Row : public QWidget {
    Q_OBJECT
public:
    Row(const QString& icon, QWidget* leading, const QString& title, const QString& subtitle,
        QList<QWidget*> trailing = {}, QWidget* choice = nullptr, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString title() const { return m_title->text(); }
    QString subtitle() const { return m_subtitle->text(); }
    QLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

// One exclusion rule: its icon, the title over the kind and scope (and the full path on a line of
// its own), and the remove button at the end; the same rounded box as a row. It paints its texts
// itself, wrapping a long path anywhere, so 200 rules stay cheap to build and a path with no
// spaces never widens the page.
class ExclusionRuleRow : public QWidget {
    Q_OBJECT
public:
    explicit ExclusionRuleRow(QWidget* parent = nullptr);
    ~ExclusionRuleRow() override;
    // Shows another rule in place; repaints only when a text changed.
    void setRow(const ExclusionRow& row);
    const ExclusionRow& row() const { return m_row; }
    QString title() const { return m_row.title; }
    QString subtitle() const { return m_row.subtitle; }
    QString icon() const { return m_row.icon; }
    QToolButton* removeButton() const { return m_remove; }
    // Its removal is on the way; cleared when the row shows another rule.
    bool removing() const { return m_removing; }
    void setRemoving(bool removing) { m_removing = removing; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    struct Block;
    // The texts laid out for `width`, kept until the width or a text changes.
    const std::vector<Block>& blocks(int width) const;
    int textWidth(int width) const;
    void restyleButton();

    ExclusionRow m_row;
    QToolButton* m_remove;
    bool m_removing = false;
    mutable std::vector<Block> m_blocks;
    mutable int m_blocksWidth = -1;
};

// A theme choice: a 190 px box with a painted preview of the theme and its label under it.
class ThemeTile : public Pressable {
    Q_OBJECT
public:
    static constexpr int kWidth = 190;
    static constexpr int kPreviewHeight = 92;
    static constexpr int kChangeMs = 200;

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
    // The miniature window of one theme in `box`.
    static void paintPreview(QPainter& painter, const QRectF& box, const Colours& colours,
                             const QColor& accent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ThemeMode m_mode;
    QString m_label;
    bool m_selected;
    double m_shown;
    Tween* m_tween;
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
