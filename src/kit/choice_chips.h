#pragma once

#include "kit/pressable.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>

namespace talvix {

class Tween;

// One chip of a ChoiceChips line: the brand-to-accent gradient with a white bold label when
// selected, the hover colour with a softer label otherwise; the look changes over 180 ms.
class ChoiceChip : public Pressable {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 180;
    static constexpr int kHeight = 34;

    ChoiceChip(QString label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // 0 unselected .. 1 selected, as painted now.
    double selectionShown() const { return m_shown; }
    // Taps the chip as the user would; a selected chip does nothing.
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont(bool bold) const;

    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    double m_shown;
    Tween* m_tween;
};

// A choice among a few options as a wrapping line of chips (8 px apart), for any page. The chip
// whose value equals the current one is selected and sends nothing when tapped; with a current
// value that is no option, none is. The line never changes its own value: a tap tells
// `onPicked`, and the page sets the new value when it holds.
class ChoiceChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;

    struct Option {
        QVariant value;
        QString label;
    };

    ChoiceChips(QList<Option> options, QVariant current, std::function<void(const QVariant&)> onPicked,
                QWidget* parent = nullptr);

    // Typed lines: text or whole-number values.
    static ChoiceChips* ofTexts(const QList<std::pair<QString, QString>>& options, const QString& current,
                                std::function<void(const QString&)> onPicked, QWidget* parent = nullptr);
    static ChoiceChips* ofNumbers(const QList<std::pair<qint64, QString>>& options, qint64 current,
                                  std::function<void(qint64)> onPicked, QWidget* parent = nullptr);

    QVariant current() const { return m_current; }
    // Selects the matching chip in place.
    void setCurrent(const QVariant& value);
    // The index of the selected option, -1 when none is.
    int selectedIndex() const;
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    ChoiceChip* chip(const QString& label) const;

private:
    QList<Option> m_options;
    QVariant m_current;
    std::function<void(const QVariant&)> m_onPicked;
    QList<ChoiceChip*> m_chips;
};

} // namespace talvix
