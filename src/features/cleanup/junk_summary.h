#pragma once

#include "features/cleanup/junk_answers.h"
#include "features/cleanup/junk_texts.h"
#include "kit/pressable.h"

#include <QList>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;

namespace talvix {

class FlowLayout;

namespace cleanup {

class GradientBytes;

// The split bar: one pill segment per entry with bytes, widths by weight, each with its tooltip.
class SplitBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 14;

    explicit SplitBar(QWidget* parent = nullptr);
    void setEntries(const QList<SummaryEntry>& entries);
    const QList<int>& weights() const { return m_weights; }
    // The segments' boxes at the current width, in entry order (entries with bytes only).
    QList<QRectF> segmentBoxes() const;
    QString toolTipAt(const QPoint& at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<SummaryEntry> m_entries; // with bytes only
    QList<int> m_weights;
};

// One chip of the legend: a dot, the name and the size on the entry's colour at 10 %.
class LegendChip : public Pressable {
    Q_OBJECT
public:
    LegendChip(const SummaryEntry& entry, std::function<void()> onTap, QWidget* parent = nullptr);
    const SummaryEntry& entry() const { return m_entry; }
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SummaryEntry m_entry;
};

// The head of the junk result: the total found counting up, what of it is selected, the split
// bar by category and the legend whose chips open a category.
class JunkSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTotalMs = 900;

    JunkSummary(std::function<void(const QString& key)> onPick, QWidget* parent = nullptr);
    void setCategories(const QList<JunkCategory>& categories);
    void setSelected(qint64 selected);

    qint64 total() const { return m_total; }
    const QList<SummaryEntry>& entries() const { return m_entries; }
    GradientBytes* totalLabel() const { return m_totalLabel; }
    QString selectedLine() const;
    SplitBar* bar() const { return m_bar; }
    QList<LegendChip*> chips() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeHeadline();

    std::function<void(const QString&)> m_onPick;
    QList<SummaryEntry> m_entries;
    qint64 m_total = 0;
    bool m_counted = false;
    QBoxLayout* m_headline;
    GradientBytes* m_totalLabel;
    QLabel* m_selected;
    SplitBar* m_bar;
    QWidget* m_legend;
    FlowLayout* m_legendLayout;
};

} // namespace cleanup
} // namespace talvix
