#pragma once

#include <QWidget>
#include <functional>

namespace talvix {

// Takes the place of a view that could not be built or whose data cannot be shown; the rest of
// the window keeps working.
class CouldNotShow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kText =
        "This part couldn't be shown. The rest of Talvix and your protection keep working.";
    explicit CouldNotShow(QWidget* parent = nullptr);
};

// Builds a view; when building throws, the error goes to the crash log under "drawing" and the
// notice stands in its place.
QWidget* buildOrNotice(const std::function<QWidget*()>& build);

} // namespace talvix
