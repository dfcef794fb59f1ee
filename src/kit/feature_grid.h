#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace talvix {

class EntranceFade;

// Lays cards out in rows of two equal columns (equal heights within a row) when it is 760 px or
// wider, each row entering 40 ms times the index of its first card after the first; narrower, in
// one column without entrance. 16 px between columns and below every row. The grid owns the cards.
// A change of arrangement follows a resize in a queued call.
class FeatureGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnsFrom = 760;
    static constexpr int kGap = 16;
    static constexpr int kStaggerMs = 40;

    explicit FeatureGrid(QList<QWidget*> cards, QWidget* parent = nullptr);

    const QList<QWidget*>& cards() const { return m_cards; }
    bool twoColumns() const { return m_twoColumns; }
    // The entrance of each row in the two-column arrangement (empty in one column).
    QList<EntranceFade*> rowEntrances() const { return m_entrances; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool twoColumns);

    QList<QWidget*> m_cards;
    QList<EntranceFade*> m_entrances;
    QList<QWidget*> m_rows;
    QVBoxLayout* m_layout;
    bool m_twoColumns = false;
    bool m_arranged = false;
    bool m_arrangeQueued = false;
};

} // namespace talvix
