#pragma once

class QScrollArea;
class QWidget;

namespace talvix {

// Scrolls `area` so that the top edge of `target` (a widget inside it) comes to the top of the
// visible part, or as near as the range allows, over `durationMs` on an ease-out cubic curve (at
// once while the animation gate is closed). A scroll started before on the same area gives way.
// Nothing happens when `target` is null or not inside `area`.
void scrollToWidget(QScrollArea* area, QWidget* target, int durationMs = 500);

// Puts `content` into `area` with both left unfilled, so what lies behind the area (the
// backdrop, the cards' surfaces and shadows painted beside them) shows through.
// QScrollArea::setWidget() turns the content's background fill on; this turns it off after.
void setSeeThroughContent(QScrollArea* area, QWidget* content);

} // namespace talvix
