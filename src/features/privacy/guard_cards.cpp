/*
 * Builds the remote access, camera and extension cards on one frame that shows either a waiting
 * view or the content. Each setData() first sets the look, which ends the waiting state, then
 * compares a text made from the data with the one last shown. Rows are built again only when that
 * text differs, so an answer without news leaves the widgets and the focus alone. User actions
 * leave through the callbacks given to the constructors, and the remote and camera cards take
 * their switch's callback away while busy.
 */
#include "features/privacy/guard_cards.h"

#include "features/privacy/privacy_parts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/feature_card.h"
#include "kit/flow_layout.h"
#include "kit/icon_view.h"
#include "kit/pill_label.h"
#include "kit/plain_label.h"
#include "kit/talvix_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvix::privacy {

namespace {

// What a card shows, as one text: rows are built again only when it changes.
QString signatureOf(const QList<RemoteTool>& tools) {
    // Control characters separate the levels: x1d between tools, x1f between fields, x1e between
    // peers. Without them, pid 12 with the name "3x" and pid 123 with the name "x" would give the
    // same text.
    QStringList parts;
    for (const RemoteTool& t : tools)
        parts << QString::number(t.pid) + u'\x1f' + t.name + u'\x1f' + t.peers.join(u'\x1e');
    return parts.join(u'\x1d');
}

// Covers just the first kUseRows uses, since later ones have no row. It holds the wording of
// when() and not the raw time, so as `now` moves on the rows are built again only once the wording
// changes.
QString signatureOf(const QList<DeviceUse>& uses, const QDateTime& now) {
    QStringList parts;
    for (qsizetype i = 0; i < std::min<qsizetype>(uses.size(), kUseRows); ++i) {
        const DeviceUse& u = uses.at(i);
        parts << u.device + u'\x1f' + u.app + u'\x1f' +
                     (u.inUse() ? QStringLiteral("now") : when(u.started, now));
    }
    return parts.join(u'\x1d');
}

// The first part tells the short list from the full one, so the toggle alone changes the text. All
// extensions are included, even those without a row, because the pills are made from the whole
// list.
QString signatureOf(const QList<BrowserExtension>& extensions, bool all) {
    QStringList parts{all ? QStringLiteral("all") : QStringLiteral("some")};
    for (const BrowserExtension& e : extensions)
        parts << e.browser + u'\x1f' + e.id + u'\x1f' + e.name + u'\x1f' + extensionSubtitle(e) + u'\x1f' +
                     e.risk;
    return parts.join(u'\x1d');
}

// The index of the button in `buttons` that has the focus, or -1.
qsizetype focusedIndex(const QList<CardButton*>& buttons) {
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i)->hasFocus())
            return i;
    return -1;
}

QHBoxLayout* rowLayout(QWidget* row) {
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    return line;
}

// The 8 px dot of an extension row, in the colour of its risk.
class RiskDot : public QWidget {
public:
    // Keeps the role and not a colour, so the repaint after a theme change picks up the new shade.
    // qOverload<>() selects the update() without arguments.
    explicit RiskDot(ColorRole color) : m_color(color) {
        setFixedSize(8, 8);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(shield().*m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    ColorRole m_color;
};

} // namespace

// --- The shared frame ---

GuardCard::GuardCard(const QString& icon, const QString& title, const QString& description,
                     QWidget* trailing) {
    // The body stacks the waiting view and the content holder, and the content starts hidden.
    // Subclasses fill content() and decide through contentHolder() whether it shows.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_waitingView = new WaitingView;
    column->addWidget(m_waitingView);
    m_contentHolder = new QWidget;
    m_content = new QVBoxLayout(m_contentHolder);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(10);
    m_contentHolder->hide();
    column->addWidget(m_contentHolder);

    FeatureCardOptions options;
    options.trailing = trailing;
    options.body = body;
    m_card = new FeatureCard(icon, title, description, options);
    if (trailing)
        trailing->hide(); // shown with the data it stands for
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    setProperty("talvixShadowPassThrough", true); // the card's shadow paints as if we were not here
    connect(&AppTheme::instance(), &AppTheme::changed, this, &GuardCard::applyLook);
}

// Empty once data is shown, although the hidden waiting view may still hold its last sentence.
QString GuardCard::waitingSentence() const {
    return m_waiting ? m_waitingView->sentence() : QString();
}

// Goes back to the waiting view, also after data was shown. The rows are hidden but not cleared,
// so they still match the remembered text and the next setData() can show them again without
// building them.
void GuardCard::setWaiting(const std::optional<QString>& error) {
    m_waiting = true;
    m_waitingView->setError(error);
    m_waitingView->show();
    m_contentHolder->hide();
    if (m_card->trailing())
        m_card->trailing()->hide();
    m_card->setStatus(std::nullopt);
}

// Ends the waiting state but leaves the content holder to the caller, because an empty list hides
// it on some cards and not on others. m_waiting has to be false before applyLook(), which
// otherwise returns without doing anything.
void GuardCard::setLook(const ColoredText& status, bool danger) {
    m_waiting = false;
    m_waitingView->hide();
    if (m_card->trailing())
        m_card->trailing()->show();
    m_statusColor = status.color;
    m_danger = danger;
    m_card->setStatus(status.text);
    applyLook();
}

// Runs from setLook() and on each theme change, turning the stored role into the current theme's
// colour. While waiting there is no status to colour, and the role comes from setLook().
void GuardCard::applyLook() {
    if (m_waiting)
        return;
    m_card->setStatusColor(shield().*m_statusColor);
    // An empty value takes the accent away again once the danger is over.
    m_card->setAccent(m_danger ? std::optional<QColor>(shield().danger) : std::nullopt);
}

// --- Remote access ---

RemoteCard::RemoteCard(std::function<void(bool)> onAlarm, std::function<void(const RemoteTool&)> onEnd)
    : GuardCard(
          QStringLiteral("phonelink_lock"), QStringLiteral("Remote access alarm"),
          QStringLiteral("Scammers posing as your bank, a courier or tech support ask you to install "
                         "AnyDesk, TeamViewer or a similar app, then take over your PC. Talvix warns you the "
                         "moment such an app starts or someone connects, and lets you end it."),
          new TalvixSwitch(true)),
      m_onAlarm(std::move(onAlarm)), m_onEnd(std::move(onEnd)) {
    // The cast holds because the constructor just above passed a TalvixSwitch as the trailing
    // widget; the two must change together.
    m_alarm = static_cast<TalvixSwitch*>(card()->trailing());
    m_alarm->setObjectName(QStringLiteral("remoteAlarm"));
    // Uses the member, since the parameter has been moved from by now.
    m_alarm->setOnChanged(m_onAlarm);
}

// The rows are built before the busy state is applied, so that new buttons get it too, and the
// focus comes last, when its target exists and is shown.
void RemoteCard::setData(bool alarmOn, const QList<RemoteTool>& tools) {
    m_alarm->setValue(alarmOn);
    setLook(remoteStatus(alarmOn, tools), remoteInSession(tools));
    const QString shown = signatureOf(tools);
    qsizetype focused = -1; // the button with the focus, when the rows are built again
    qint64 focusedPid = 0;
    // Rows that still match are kept, with their buttons, connections and focus.
    if (shown != m_shown || m_buttons.size() != tools.size()) {
        m_shown = shown;
        // Has to be read before the layout is cleared, as the buttons go with their rows.
        // m_buttons and m_buttonPids run in parallel: the same index means the same tool.
        focused = focusedIndex(m_buttons);
        if (focused >= 0)
            focusedPid = m_buttonPids.at(focused);
        clearLayout(content());
        m_buttons.clear();
        m_buttonPids.clear();
        for (const RemoteTool& tool : tools) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("remoteTool"));
            QHBoxLayout* line = rowLayout(row);
            const bool session = tool.inSession();
            line->addWidget(session
                                ? new IconView(QStringLiteral("cast_connected"), 22, &ShieldColors::danger)
                                : new IconView(QStringLiteral("desktop_windows"), 22, &ShieldColors::muted),
                            0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* name = new ElidedLabel(tool.name);
            name->setFont(pixelFont(14, QFont::DemiBold));
            texts->addWidget(name);
            texts->addWidget(
                themedLabel(remoteToolLine(tool), 12.5, QFont::Normal, &ShieldColors::muted, true));
            line->addLayout(texts, 1);
            auto* end = new CardButton(CardButtonLook::filled, remoteToolButton(tool));
            end->setTint(&ShieldColors::danger);
            // The tool is captured by value because the list is only borrowed for this call, while
            // the click comes later. Calling an empty std::function would throw, hence the test.
            connect(end, &QPushButton::clicked, this, [this, tool] {
                if (m_onEnd)
                    m_onEnd(tool);
            });
            line->addWidget(end, 0, Qt::AlignVCenter);
            m_buttons.append(end);
            m_buttonPids.append(tool.pid);
            content()->addWidget(row);
        }
    }
    // Without tools there is nothing under the description, and the status alone tells the state.
    contentHolder()->setVisible(!tools.isEmpty());
    setBusy(m_busy);
    if (focused >= 0) {
        // The focus stays with its tool (its session ended, it now offers to close it); a tool
        // that closed leaves it on the row that took its place, or on the card's switch.
        const qsizetype same = m_buttonPids.indexOf(focusedPid);
        // The size is signed, so an empty list gives min(focused, -1) = -1 and the focus goes to
        // the switch.
        const qsizetype next = same >= 0 ? same : std::min(focused, m_buttons.size() - 1);
        if (next >= 0)
            m_buttons.at(next)->setFocus(Qt::OtherFocusReason);
        else
            m_alarm->setFocus(Qt::OtherFocusReason);
    }
}

// Remembers the state for rows that setData() builds later. While busy the switch has no callback,
// so a flip is not passed on; setBusy(false) puts m_onAlarm back.
void RemoteCard::setBusy(bool busy) {
    m_busy = busy;
    m_alarm->setOnChanged(busy ? std::function<void(bool)>() : m_onAlarm);
    // Disabled, the pressed button would pass the focus on and scroll the page there; it waits.
    for (CardButton* b : std::as_const(m_buttons))
        b->setAvailable(!busy);
}

// --- Camera and microphone ---

CameraCard::CameraCard(std::function<void(bool)> onAlerts)
    : GuardCard(
          QStringLiteral("videocam"), QStringLiteral("Camera and microphone"),
          QStringLiteral("See which apps used your camera and microphone, and when. Talvix tells you the "
                         "moment an app switches either one on."),
          new TalvixSwitch(true)),
      m_onAlerts(std::move(onAlerts)) {
    // Valid for as long as the constructor passes a TalvixSwitch as the trailing widget.
    m_alerts = static_cast<TalvixSwitch*>(card()->trailing());
    m_alerts->setObjectName(QStringLiteral("cameraAlerts"));
    m_alerts->setOnChanged(m_onAlerts);
}

// Unlike the remote card, this one keeps its content visible with an empty list, which then shows
// a sentence in place of rows.
void CameraCard::setData(bool alertsOn, const QList<DeviceUse>& uses, const QDateTime& now) {
    m_alerts->setValue(alertsOn);
    setLook(cameraStatus(alertsOn, uses), cameraInUse(uses));
    // An empty list would give an empty text, equal to the m_shown of a new card, and the sentence
    // for "no use yet" would never be built. "none" makes the first call differ.
    const QString shown = uses.isEmpty() ? QStringLiteral("none") : signatureOf(uses, now);
    if (shown != m_shown) {
        m_shown = shown;
        clearLayout(content());
        if (uses.isEmpty()) {
            content()->addWidget(themedLabel(QStringLiteral("No app has used the camera or microphone yet."),
                                             13, QFont::Normal, &ShieldColors::muted, true));
        }
        // Takes the uses in the order given and stops at kUseRows, the same limit signatureOf()
        // applies; the two must agree, or a changed row could go unnoticed.
        for (qsizetype i = 0; i < std::min<qsizetype>(uses.size(), kUseRows); ++i) {
            const DeviceUse& use = uses.at(i);
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("deviceUse"));
            QHBoxLayout* line = rowLayout(row);
            const bool inUse = use.inUse();
            const ColorRole color = inUse ? &ShieldColors::danger : &ShieldColors::muted;
            // Any device other than "camera" gets the microphone icon.
            line->addWidget(new IconView(use.device == QLatin1String("camera") ? QStringLiteral("videocam")
                                                                               : QStringLiteral("mic"),
                                         20, color),
                            0, Qt::AlignVCenter);
            auto* app = new ElidedLabel(use.app);
            app->setFont(pixelFont(14, QFont::DemiBold));
            line->addWidget(app, 1);
            // A use that is still going on has the fixed text "Using it now" in place of a time,
            // matching the "now" in the signature.
            line->addWidget(
                inUse ? themedLabel(QStringLiteral("Using it now"), 12.5, QFont::DemiBold,
                                    &ShieldColors::danger)
                      : themedLabel(when(use.started, now), 12.5, QFont::Normal, &ShieldColors::muted),
                0, Qt::AlignVCenter);
            content()->addWidget(row);
        }
    }
    contentHolder()->show();
    setBusy(m_busy);
}

// The rows have no buttons, so the switch is all there is to hold back.
void CameraCard::setBusy(bool busy) {
    m_busy = busy;
    m_alerts->setOnChanged(busy ? std::function<void(bool)>() : m_onAlerts);
}

// --- Browser extensions ---

ExtensionsCard::ExtensionsCard(std::function<void(const BrowserExtension&)> onReview)
    : GuardCard(
          QStringLiteral("extension"), QStringLiteral("Browser extensions"),
          QStringLiteral("Extensions can read the pages you visit, your passwords and cookies. Talvix checks "
                         "every extension in Chrome, Edge and Brave and shows what each one can do."),
          nullptr),
      m_onReview(std::move(onReview)) {
    // The content has three lasting parts: the pills, the rows and the toggle. rebuild() empties
    // the first two and never clears content() itself, which would take the toggle and its
    // connection along.
    m_pills = new QWidget;
    auto* flow = new FlowLayout(m_pills, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    content()->addWidget(m_pills);
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    content()->addWidget(rows);
    m_showAllButton = new CardButton(CardButtonLook::text, {}, QStringLiteral("expand_more"));
    m_showAllButton->setObjectName(QStringLiteral("showAllExtensions"));
    // Works without new data, because setData() keeps a copy of the list.
    connect(m_showAllButton, &QPushButton::clicked, this, [this] {
        m_showAll = !m_showAll;
        rebuild();
    });
    content()->addWidget(m_showAllButton, 0, Qt::AlignLeft);
}

// The status and accent are judged from the whole list, including extensions that the short list
// leaves out.
void ExtensionsCard::setData(const QList<BrowserExtension>& extensions) {
    m_extensions = extensions;
    setLook(extensionStatus(extensions), extensionsRisky(extensions));
    rebuild();
}

// Shared by setData() and the toggle. Pills and rows are built again only when the signature
// changed, while the toggle and the visibility are set each time.
void ExtensionsCard::rebuild() {
    const QString shown = signatureOf(m_extensions, m_showAll);
    if (shown != m_shown) {
        m_shown = shown;
        // Noted first, since the old buttons are about to go. The list of pointers is emptied
        // before their rows are cleared, so it never holds a deleted button.
        const qsizetype focused = focusedIndex(m_reviewButtons);
        m_reviewButtons.clear();
        clearLayout(m_pills->layout());
        for (const ColoredText& pill : extensionPills(m_extensions)) {
            auto* label = new PillLabel(pill.text, pill.color);
            label->setTextStyle(12, QFont::DemiBold);
            m_pills->layout()->addWidget(label);
        }
        clearLayout(m_rows);
        // The full list, or at most kExtensionRows from its start; a shorter list is shown whole
        // either way.
        const qsizetype count =
            m_showAll ? m_extensions.size() : std::min<qsizetype>(m_extensions.size(), kExtensionRows);
        for (qsizetype i = 0; i < count; ++i) {
            const BrowserExtension& extension = m_extensions.at(i);
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("extension"));
            QHBoxLayout* line = rowLayout(row);
            line->addWidget(new RiskDot(extensionDot(extension)), 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* name = new ElidedLabel(extension.name);
            name->setFont(pixelFont(14, QFont::DemiBold));
            texts->addWidget(name);
            texts->addWidget(
                themedLabel(extensionSubtitle(extension), 12.5, QFont::Normal, &ShieldColors::muted, true));
            line->addLayout(texts, 1);
            auto* review = new CardButton(CardButtonLook::text, QStringLiteral("Review"));
            // Captures a copy, as the reference points into m_extensions, which the next setData()
            // replaces while the button may live on.
            connect(review, &QPushButton::clicked, this, [this, extension] {
                if (m_onReview)
                    m_onReview(extension);
            });
            line->addWidget(review, 0, Qt::AlignVCenter);
            m_reviewButtons.append(review);
            m_rows->addWidget(row);
        }
        // A focused row's button hands the focus to the one now in its place.
        if (focused >= 0 && !m_reviewButtons.isEmpty())
            m_reviewButtons.at(std::min(focused, m_reviewButtons.size() - 1))->setFocus(Qt::OtherFocusReason);
    }
    // The toggle disappears when the list fits into kExtensionRows. m_showAll keeps its value
    // then, so a list that grows again opens the way the user left it.
    const bool cut = m_extensions.size() > kExtensionRows;
    m_showAllButton->setVisible(cut);
    m_showAllButton->setIdleText(m_showAll
                                     ? QStringLiteral("Show fewer")
                                     : QStringLiteral("Show all ") + QString::number(m_extensions.size()));
    m_showAllButton->setIconName(m_showAll ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    // With no extensions the pills, rows and toggle are hidden together and the status stands
    // alone.
    contentHolder()->setVisible(!m_extensions.isEmpty());
}

} // namespace talvix::privacy
