/*
 * Declares a wrapping layout whose height depends on its width, which makes a parent layout ask
 * heightForWidth() instead of relying on the one-row sizeHint().
 */
#pragma once

#include <QLayout>
#include <QList>

namespace talvix {

// Lays items out left to right and wraps them onto new rows, `hSpacing` and `vSpacing` apart.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 10, int vSpacing = 10);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // Claims no spare room in either direction.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    int horizontalSpacing() const { return m_hSpacing; }
    int verticalSpacing() const { return m_vSpacing; }

private:
    // Walks the rows within `rect` and returns the height they need, margins included; items are
    // moved only when `apply` is true.
    int arrange(const QRect& rect, bool apply) const;

    // Owned; the order here is the order on screen.
    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

} // namespace talvix
