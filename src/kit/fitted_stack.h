#pragma once

#include <QStackedLayout>

namespace talvix {

// A stacked layout as tall as the page it shows, not as its tallest page: a short waiting line
// does not stand in the room of the full view it gives way to. A page change lays out again.
class FittedStackLayout : public QStackedLayout {
    Q_OBJECT
public:
    explicit FittedStackLayout(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

} // namespace talvix
