#pragma once

// Taking a built block out of a layout while one of its own handlers may still be running.

class QLayout;
class QWidget;

namespace talvix {

// Takes `content` out of `layout`, hides it and deletes it later; `content` is null afterwards.
void dropContent(QLayout* layout, QWidget*& content);

} // namespace talvix
