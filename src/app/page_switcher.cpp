#include "app/page_switcher.h"

#include "kit/curves.h"
#include "kit/motion.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QPainter>

namespace talvix {

PageSwitcher::PageSwitcher(QWidget* parent)
    : QWidget(parent), m_tween(new Tween(kDurationMs, QEasingCurve(QEasingCurve::Linear), this)) {
    m_tween->setStartValue(0.0);
    m_tween->setEndValue(1.0);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        update();
    });
    connect(m_tween, &QAbstractAnimation::finished, this, &PageSwitcher::finish);
}

double PageSwitcher::eased() const {
    return curves::outCubic().valueForProgress(m_value);
}

void PageSwitcher::setPage(int key, QWidget* page) {
    const bool animate = key != m_key && m_page && Motion::instance().animate();
    m_tween->stop();
    m_entering = false;
    m_snapshot = QPixmap();
    if (m_page && m_page != page)
        delete m_page.data(); // the outgoing page leaves at once
    m_page = page;
    m_key = key;
    if (!page) {
        update();
        return;
    }
    page->setParent(this);
    page->setGeometry(rect());
    if (!animate) {
        m_value = 1;
        page->show();
        update();
        return;
    }
    // Rendering a hidden page lays it out (one pixel of it is enough for that). What its views
    // rearrange in queued calls on their new sizes comes before the snapshot, which is taken
    // after them; until then the entrance is at its start, where nothing shows.
    QPixmap scratch(1, 1);
    page->render(&scratch, QPoint(), QRegion(0, 0, 1, 1), QWidget::DrawChildren);
    m_entering = true;
    m_value = 0;
    update();
    const int switchNumber = ++m_switches;
    QMetaObject::invokeMethod(
        this,
        [this, switchNumber] {
            if (switchNumber == m_switches && m_entering)
                enter();
        },
        Qt::QueuedConnection);
}

void PageSwitcher::enter() {
    if (!m_page) {
        finish();
        return;
    }
    // The page shows itself once in place.
    const double dpr = devicePixelRatioF();
    QPixmap pixmap(size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    beginShadowRound();
    m_page->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    m_snapshot = pixmap;
    m_value = 0;
    m_tween->play();
    if (!m_tween->state()) // the gate closed meanwhile: the tween jumped to its end
        finish();
}

void PageSwitcher::finish() {
    m_value = 1;
    if (!m_entering)
        return;
    m_entering = false;
    m_snapshot = QPixmap();
    // The page's whole look was painted into the snapshot: the shadows of the page left, which
    // it did not paint, go (their images of card sizes otherwise piled up page after page).
    releaseShadowsOfEarlierRounds();
    if (m_page)
        m_page->show();
    update();
}

void PageSwitcher::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
}

void PageSwitcher::paintEvent(QPaintEvent*) {
    if (!m_entering || m_snapshot.isNull())
        return;
    const double e = eased();
    if (e <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(e);
    painter.drawPixmap(QPointF((1 - e) * kSlide * width(), 0), m_snapshot);
}

} // namespace talvix
