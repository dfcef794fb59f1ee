#pragma once

// The buttons of cards and rows: text, tonal, filled and outlined push buttons, the card button
// that shows a spinner while its action runs, and the small icon-only tool button of a card's
// header (refresh, check again).

#include "core/theme/shield_colors.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace talvix {

class Spinner;

enum class CardButtonLook { text, tonal, filled, outlined };

// `color` tints filled buttons (brand when invalid). `compact` drops the inner space of text
// buttons.
QPushButton* cardButton(CardButtonLook look, const QString& text, const QString& icon = {}, int iconSize = 18,
                        const QColor& color = {}, bool compact = false);

// A brand card button that follows the theme and can be busy: a spinner in place of its icon
// (and another text) while its action runs. Busy disables it but keeps its colours.
class CardButton : public QPushButton {
    Q_OBJECT
public:
    CardButton(CardButtonLook look, const QString& text, const QString& icon = {}, QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& busyText = {});
    // Enables or disables it. Disabling the focused button would hand the focus to the next one
    // and scroll the page there; the focus waits instead and comes back when it is enabled again
    // (unless the user has put it elsewhere meanwhile).
    void setAvailable(bool available);
    bool busy() const { return m_busy; }
    // Made busy while focused, it keeps the focus (taking no press until it is done) instead of
    // being disabled and waiting for it; for a button whose action may outlast its own place.
    void setKeepsFocusWhileBusy(bool keeps) { m_keepsFocus = keeps; }
    // The text shown while not busy: `text`, then `strongTail` drawn bold.
    void setIdleText(const QString& text, const QString& strongTail = {});
    // The end of the shown text that is drawn bold (empty when none), and its font.
    QString strongTailShown() const;
    QFont strongFont() const;
    void setIconName(const QString& icon);
    // An icon and a busy spinner of other sizes than 18 and 16 px.
    void setIconSizes(int icon, int spinner);
    // Tints a filled or text button with the theme's `role` (brand unless set), followed on a
    // theme change. `darkInk`: a filled button writes near-black on a light tint (warning) that
    // white cannot be read on.
    void setTint(QColor ShieldColors::*role, bool darkInk = false);
    // An outlined button with a border in the divider colour (for one on a face of the panel's
    // own colour, where the plain face vanished), the same size.
    void setOutline(bool outline);
    // The colour its text is written in (while enabled or busy).
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void placeSpinner();

    CardButtonLook m_look;
    QString m_idleText;
    QString m_strongTail;
    QString m_icon;
    bool m_busy = false;
    QColor ShieldColors::*m_tint = nullptr;
    bool m_darkInk = false;
    bool m_styledDark = true; // the theme the look was made for
    bool m_outline = false;
    bool m_focusWaits = false;
    bool m_keepsFocus = false;
    bool m_holdsFocus = false;   // busy but left enabled, so the focus stays on it
    bool m_spinnerClear = false; // the spinner covers none of the text
    Spinner* m_spinner;
};

// A flat icon button with a tooltip and the click cursor, its icon in the muted colour.
QToolButton* cardIconButton(const QString& icon, const QString& tooltip, int iconSize);

} // namespace talvix
