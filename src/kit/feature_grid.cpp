#include "kit/feature_grid.h"

#include "kit/entrance_fade.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace talvix {
namespace {

int heightFor(QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

// Two cards side by side sharing the width equally with a gap, both as tall as the taller one;
// an odd last card leaves the right half empty.
class PairRow : public QWidget {
public:
    PairRow(QWidget* first, QWidget* second) : m_first(first), m_second(second) {
        setProperty("talvixShadowPassThrough", true); // the cards' shadows paint as if we were not here
        first->setParent(this);
        if (second)
            second->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int column = columnWidth(width);
        return std::max(heightFor(m_first, column), m_second ? heightFor(m_second, column) : 0);
    }
    QSize sizeHint() const override {
        const int w = std::max(FeatureGrid::kTwoColumnsFrom, width());
        return QSize(w, heightForWidth(w));
    }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }

protected:
    // A card whose content changed asks its parent for room; the row has no layout to pass that
    // on, so it asks for itself and places the cards again.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // A row the grid let go of still hears that its cards left (taking one out asks the parent
    // for room), at times after the grid's column placed them: those cards are the grid's now.
    void place() {
        const int column = columnWidth(width());
        const int h = height();
        if (m_first->parentWidget() == this)
            m_first->setGeometry(0, 0, column, h);
        if (m_second && m_second->parentWidget() == this)
            m_second->setGeometry(width() - column, 0, column, h);
    }

    static int columnWidth(int width) { return std::max(0, (width - FeatureGrid::kGap) / 2); }

    QWidget* m_first;
    QWidget* m_second;
};

} // namespace

FeatureGrid::FeatureGrid(QList<QWidget*> cards, QWidget* parent)
    : QWidget(parent), m_cards(std::move(cards)) {
    setProperty("talvixShadowPassThrough", true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget* card : m_cards)
        card->setParent(this);
    arrange(false);
}

int FeatureGrid::heightForWidth(int width) const {
    int h = 0;
    if (width >= kTwoColumnsFrom) {
        const int column = std::max(0, (width - kGap) / 2);
        for (int i = 0; i < m_cards.size(); i += 2) {
            int row = heightFor(m_cards[i], column);
            if (i + 1 < m_cards.size())
                row = std::max(row, heightFor(m_cards[i + 1], column));
            h += row + kGap;
        }
    } else {
        for (QWidget* card : m_cards)
            h += heightFor(card, width) + kGap;
    }
    return h;
}

QSize FeatureGrid::sizeHint() const {
    const int w = std::max(width(), 360);
    return QSize(w, heightForWidth(w));
}

QSize FeatureGrid::minimumSizeHint() const {
    return QSize(0, 0);
}

void FeatureGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Not here: QWidget::render() of a hidden page delivers this event with updates off, and rows
    // made and cards moved now would keep them off for good (shown and clickable, never painted).
    if ((event->size().width() >= kTwoColumnsFrom) != m_twoColumns && !m_arrangeQueued) {
        m_arrangeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_arrangeQueued = false;
                arrange(width() >= kTwoColumnsFrom);
            },
            Qt::QueuedConnection);
    }
}

void FeatureGrid::arrange(bool twoColumns) {
    if (m_arranged && twoColumns == m_twoColumns)
        return;
    m_arranged = true;
    m_twoColumns = twoColumns;
    // Take the cards back, then drop the old rows.
    for (QWidget* card : m_cards)
        card->setParent(this);
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    for (QWidget* row : m_rows) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_entrances.clear();

    if (twoColumns) {
        for (int i = 0; i < m_cards.size(); i += 2) {
            auto* pair = new PairRow(m_cards[i], i + 1 < m_cards.size() ? m_cards[i + 1] : nullptr);
            auto* fade = new EntranceFade(pair, kStaggerMs * i);
            m_entrances << fade;
            m_rows << fade;
            m_layout->addWidget(fade);
            m_layout->addSpacing(kGap);
        }
    } else {
        for (QWidget* card : m_cards) {
            m_layout->addWidget(card);
            m_layout->addSpacing(kGap);
        }
    }
    for (QWidget* card : m_cards)
        card->show();
    for (QWidget* row : m_rows)
        if (isVisible())
            row->show();
    updateGeometry();
}

} // namespace talvix
