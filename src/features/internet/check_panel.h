#pragma once

#include "features/internet/internet_common.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class CardButton;
class EntryField;

namespace internet {

// A glass panel that checks what is typed into its one-line field: the header, a muted sentence,
// the field beside a "Check" button, and what the panel shows below them. The button and Enter
// (while no check runs) start `check`.
class CheckPanel : public QWidget {
    Q_OBJECT
public:
    virtual QCoro::Task<> check() = 0;

    EntryField* field() const { return m_field; }
    CardButton* checkButton() const { return m_check; }
    bool busy() const { return m_busy; }

signals:
    void checked();

protected:
    struct Look {
        QString icon;
        QString title;
        ColorRole color;
        QString sentence;
        QString hint;
        QString fieldName; // object names, for tests and the layout check
        QString buttonName;
        QString task; // names the check in the crash log
    };

    CheckPanel(const Look& look, QWidget* parent);

    // Below the field row, above the free space.
    void addBelow(QWidget* view);
    virtual void setBusy(bool busy);

    EntryField* m_field;
    CardButton* m_check;
    bool m_busy = false;

private:
    QVBoxLayout* m_column;
};

} // namespace internet
} // namespace talvix
