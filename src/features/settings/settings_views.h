#pragma once

// The pieces every section of the settings page is made of, and the Appearance section's own.

#include "core/theme/theme_controller.h"
#include "kit/glass_panel.h"
#include "kit/pressable.h"

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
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
