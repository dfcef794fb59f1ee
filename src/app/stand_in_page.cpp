/*
 * Lays out a heading above a wrapped hint, both kept at the top of the page. One function sets
 * their palettes, run once at construction and again on each theme change.
 */
#include "app/stand_in_page.h"

#include "kit/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvix {

StandInPage::StandInPage(const QString& title, const QString& hint, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(6);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppTheme::brand(650, {.size = 22}).font);
    auto* line = new QLabel(hint, this);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    QFont font = line->font();
    setPixelSizeF(font, 13.5);
    line->setFont(font);
    const auto recolour = [heading, line] {
        QPalette p = heading->palette();
        p.setColor(QPalette::WindowText, AppTheme::instance().foreground());
        heading->setPalette(p);
        p.setColor(QPalette::WindowText, shield().muted);
        line->setPalette(p);
    };
    recolour();
    // With this page as context, Qt drops the connection when the page is destroyed, so the
    // captured labels, its children, are not touched afterwards.
    connect(&AppTheme::instance(), &AppTheme::changed, this, recolour);
    layout->addWidget(heading);
    layout->addWidget(line);
    layout->addStretch(1);
}

} // namespace talvix
