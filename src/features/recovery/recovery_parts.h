#pragma once

// Views the recovery cards share: the tinted note, the panel-coloured box, and a card's status
// line that keeps its colour role across theme switches.

#include "features/recovery/recovery_texts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

namespace talvix {
class FeatureCard;
}

namespace talvix::recovery {

// A box tinted with the warning colour at 12 % (12 px corners), an information icon and a text.
class NoteBox : public QWidget {
    Q_OBJECT
public:
    explicit NoteBox(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};

// A rounded box in the panel colour that holds other views.
class PanelBox : public QWidget {
    Q_OBJECT
public:
    explicit PanelBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A chip of the result browser: brand colour at 18 % behind bold brand text when selected, the
// panel colour otherwise.
class KindPill : public QWidget {
    Q_OBJECT
public:
    KindPill(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    void tap();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// Shows `first` or else `second` (a button and the one that stands in for it while a job runs);
// the keyboard focus moves over to the one shown, so it never falls to a widget further down.
void showOneOf(QWidget* first, const QList<QWidget*>& second, bool showFirst);

// Keeps the keyboard focus in a card while it disables or swaps the button that had it: Qt
// would pass it on to the next widget, and the page would scroll there.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget* card) : m_card(card) {}
    // Before the card changes its buttons.
    void hold();
    // After: back to the button that had it when that can take it, else to the first of
    // `instead` that can; until then the card keeps it.
    void release(const QList<QWidget*>& instead);

private:
    QWidget* m_card;
    QPointer<QWidget> m_kept;
};

// Sets the card's status line; its dot follows `line.color` through theme switches.
class StatusKeeper : public QObject {
    Q_OBJECT
public:
    explicit StatusKeeper(FeatureCard* card);
    void show(const Line& line);
    ColorRole role() const { return m_role; }

private:
    FeatureCard* m_card;
    ColorRole m_role = &ShieldColors::muted;
    bool m_shown = false;
};

} // namespace talvix::recovery
