#pragma once

#include "core/engine/protection_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace talvix {

class BackLayer;
class BrandLockup;
class SpinnerTicker;
class ThemeController;
class Tween;

// The app's own title bar at the top of the shell: a rounded 64 px bar with the brand tinted by
// the protection state, the page's title and hint, Help and About, the theme button and the
// caption buttons. Its free area moves the window when dragged and maximises or restores it
// when double-clicked; a thin line along its bottom edge moves while `busy`.
//
// The shell keeps one header and updates it in place. The middle caption button follows the
// window's state, whoever changed it (the button, a double-click or the system's own keys).
class CommandHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 64;
    static constexpr int kTitleChangeMs = 300;
    static constexpr int kProgressFadeMs = 300;

    CommandHeader(double brandWidth, const QString& title, const QString& subtitle, ProtectionState state,
                  std::optional<QString> engineVersion, bool busy, ThemeController* theme,
                  QWidget* parent = nullptr);
    ~CommandHeader() override;

    void setBrandWidth(double brandWidth);
    // A new title text slides the title block in over 300 ms; the same text changes nothing.
    void setTitle(const QString& title);
    // Shown at once, also in the middle of a title change.
    void setSubtitle(const QString& subtitle);
    void setState(ProtectionState state);
    void setEngineVersion(std::optional<QString> engineVersion);
    void setBusy(bool busy);
    // What the Help and About pills open; the header itself knows no page or dialog.
    void setActions(std::function<void()> onHelp, std::function<void()> onAbout);
    void setTheme(ThemeController* theme);

    double brandWidth() const { return m_brandWidth; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    ProtectionState state() const { return m_state; }
    std::optional<QString> engineVersion() const { return m_engineVersion; }
    bool busy() const { return m_busy; }
    ThemeController* theme() const;

    // Whether the window is maximised, as last learnt from its state changes.
    bool maximized() const { return m_maximized; }

    // Parts and values that tests look at.
    QWidget* dragArea() const;
    QWidget* minimizeButton() const;
    QWidget* maximizeButton() const;
    QWidget* closeButton() const;
    QWidget* themeButton() const;
    QWidget* helpPill() const;
    QWidget* aboutPill() const;
    BrandLockup* brand() const { return m_brand; }
    bool titleChanging() const;
    // 0..1 through the theme button's icon change (1 when none runs).
    double themeIconProgress() const;
    // Opacity of the progress line now, and whether its indicator is moving.
    double progressOpacity() const { return m_progressOpacity; }
    bool progressMoving() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class CaptionButton;
    class HeaderPill;
    class TitleBlock;
    class DragArea;

    QRectF barRect() const;
    QRect progressRect() const;
    void paintBack(QPainter& painter, const QRectF& ownerBox);
    void watchWindow();
    void setMaximized(bool maximized);
    void toggleMaximize();
    void refreshThemeButton(bool animate);
    void refreshTint();
    void syncProgressTicker();

    double m_brandWidth;
    QString m_title;
    QString m_subtitle;
    ProtectionState m_state;
    std::optional<QString> m_engineVersion;
    bool m_busy;
    std::function<void()> m_onHelp;
    std::function<void()> m_onAbout;
    QPointer<ThemeController> m_theme;
    QMetaObject::Connection m_themeConnection;
    bool m_maximized = false;
    QPointer<QWidget> m_watched;

    DragArea* m_dragArea;
    QWidget* m_brandArea;
    BrandLockup* m_brand;
    TitleBlock* m_titleBlock;
    HeaderPill* m_help;
    HeaderPill* m_about;
    CaptionButton* m_themeButton;
    CaptionButton* m_minimize;
    CaptionButton* m_maximize;
    CaptionButton* m_close;
    double m_progressOpacity;
    Tween* m_progressFade;
    SpinnerTicker* m_progressTicker;
    BackLayer* m_back;
};

} // namespace talvix
