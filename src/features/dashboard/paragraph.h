#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace talvix {

class Tween;

// Plain text in wrapped lines with a chosen line height, optionally cut to a number of lines with
// an ellipsis, and optionally cross-fading from the old text when it changes. Engine text is
// never read as markup.
class Paragraph : public QWidget {
    Q_OBJECT
public:
    explicit Paragraph(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setTextFont(const QFont& font);
    // Multiple of the font's height from one baseline to the next.
    void setLineHeight(double factor);
    // A colour member of the current colour set (muted, ...), or none for the foreground.
    void setColorRole(QColor (*color)());
    void setOpacity(double opacity) {
        m_opacity = opacity;
        update();
    }
    void setAlignment(Qt::Alignment alignment);
    // 0: as many lines as the text needs.
    void setMaxLines(int lines);
    // A text change cross-fades over this many milliseconds (0: at once).
    void setFadeMs(int ms) { m_fadeMs = ms; }

    // The lines as painted at the current width (the last one cut when it had to be).
    QStringList shownLines() const;
    bool fading() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;
    double lineStep() const;
    void paintText(QPainter& painter, const QStringList& lines);

    QString m_text;
    QFont m_font;
    double m_lineHeight = 1.2;
    QColor (*m_color)() = nullptr;
    double m_opacity = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_maxLines = 0;
    int m_fadeMs = 0;
    QPixmap m_before;
    Tween* m_fade = nullptr;
};

} // namespace talvix
