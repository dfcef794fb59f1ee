#include "kit/count_up_label.h"

#include "kit/tween.h"

#include <QSignalBlocker>

namespace talvix {

CountUpLabel::CountUpLabel(Formatter formatter, int durationMs, const QEasingCurve& curve, double from,
                           QWidget* parent)
    : QLabel(parent), m_formatter(std::move(formatter)), m_value(from), m_shown(from),
      m_tween(new Tween(durationMs, curve, this)) {
    setTextFormat(Qt::PlainText);
    setText(m_formatter(from));
    connect(m_tween, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { show(v.toDouble()); });
}

CountUpLabel::~CountUpLabel() = default;

void CountUpLabel::setValue(double value) {
    if (value == m_value) {
        // The same value again neither restarts a running count nor moves a finished one.
        if (!counting())
            show(value);
        return;
    }
    m_value = value;
    {
        // Setting the ends of a finished tween would report its new end as a step.
        const QSignalBlocker quiet(m_tween);
        m_tween->stop();
        m_tween->setStartValue(m_shown);
        m_tween->setEndValue(value);
    }
    m_tween->play();
    // A tween whose ends are equal sends no step.
    if (!counting())
        show(value);
}

void CountUpLabel::setValueNow(double value) {
    m_tween->stop();
    m_value = value;
    show(value);
}

bool CountUpLabel::counting() const {
    return m_tween->state() == QAbstractAnimation::Running;
}

void CountUpLabel::show(double value) {
    const bool changed = value != m_shown;
    m_shown = value;
    const QString text = m_formatter(value);
    if (text != this->text())
        setText(text);
    if (changed)
        emit shownChanged(value);
}

} // namespace talvix
