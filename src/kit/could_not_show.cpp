/*
 * Runs a view builder and, if it throws or returns null, logs that and hands back a plain centred
 * notice, so callers get a widget either way.
 */
#include "kit/could_not_show.h"

#include "core/crash_log.h"
#include "kit/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talvix {

CouldNotShow::CouldNotShow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    // A fixed grey: the notice must read the same whatever theme failed to draw.
    label->setText(QStringLiteral("<div style=\"line-height:140%\">%1</div>").arg(QString::fromUtf8(kText)));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    setPixelSizeF(font, 13);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF8A94A6));
    label->setPalette(palette);
    // The plain text, without the div markup the label displays.
    label->setAccessibleName(QString::fromUtf8(kText));
    layout->addWidget(label);
}

// The notice is created without a parent, so the caller must place or delete it.
QWidget* buildOrNotice(const std::function<QWidget*()>& build) {
    try {
        if (QWidget* view = build())
            return view;
        CrashLog::record(QStringLiteral("drawing"), QStringLiteral("a view was not built"));
    } catch (...) {
        // Must stay inside the handler: the exception is current only here, and catch (...) gives
        // it no name.
        CrashLog::recordCurrent(QStringLiteral("drawing"));
    }
    return new CouldNotShow;
}

} // namespace talvix
