#pragma once

#include "features/internet/internet_texts.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace talvix {
namespace internet {

class Header;

// The sites web protection stopped lately, one row per site with how often.
class BlockedPanel : public QWidget {
    Q_OBJECT
public:
    explicit BlockedPanel(QWidget* parent = nullptr);

    // Groups the events once; the rows update in place.
    void setEvents(const QList<BlockedEvent>& events);

    const QList<BlockedGroup>& groups() const { return m_groups; }
    Header* header() const { return m_header; }
    QLabel* emptyLine() const { return m_empty; }
    // The rows shown now.
    QList<QWidget*> rows() const;

private:
    QList<BlockedGroup> m_groups;
    Header* m_header;
    QLabel* m_empty;
    QList<QWidget*> m_rows;
};

} // namespace internet
} // namespace talvix
