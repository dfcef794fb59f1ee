#pragma once

#include <QColor>
#include <QStaticText>
#include <QWidget>

namespace talvix {

// One line of plain text, cut with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as painted now (shortened when too wide).
    QString shownText() const;
    void setElideMode(Qt::TextElideMode mode);
    void setColor(const QColor& color); // the palette's text colour when invalid
    QColor color() const { return m_color; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The shortened line and its laid-out text, made again only when the text, font or width
    // change: a long list of rows repaints them on every scroll step.
    void prepare() const;

    QString m_text;
    mutable QString m_shown;
    mutable QStaticText m_static;
    mutable int m_shownWidth = -1;
    mutable int m_textWidth = -1;
    Qt::TextElideMode m_mode = Qt::ElideRight;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace talvix
