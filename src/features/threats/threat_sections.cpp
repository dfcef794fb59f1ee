/*
 * Builds the widgets below the threat list: trusted files, blocked behaviour and threats already
 * dealt with. ThreatSections::set() is the way in for data: it makes sure each list has enough row
 * widgets, fills them from the JSON, hides spare rows and empty sections, and then adjusts its own
 * height. The text and look helpers turn raw status and action strings into words, icons and
 * palette colours. Clicks leave through callbacks handed over at construction; nothing here
 * changes the underlying data.
 */
#include "features/threats/threat_sections.h"

#include "core/format/guard_catch_texts.h"
#include "features/threats/threat_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/framed_list.h"
#include "kit/glass_panel.h"
#include "kit/icons.h"
#include "kit/plain_label.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvix {

namespace {

// Binds the colour to the theme through a helper instead of setting a fixed one; muted picks the
// palette's quieter text colour over the normal foreground.
QLabel* label(const QString& text, const QFont& font, bool muted, QWidget* parent = nullptr) {
    QLabel* l = plainText(text, parent);
    l->setFont(font);
    if (muted)
        followThemeColour(l, &ShieldColors::muted);
    else
        followForeground(l);
    return l;
}

// Made without a parent; the layout it is later added to hands it to the section's box, which then
// owns it.
QPushButton* textButton(const QString& text, const QString& icon) {
    auto* b = new QPushButton(text);
    b->setProperty("kind", QStringLiteral("text"));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(iconPixmap(icon, 18, AppTheme::instance().current().textButton)));
    return b;
}

// A missing key or a value that isn't a string gives an empty string.
QString str(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

// The colour is a pointer to a palette member, not a colour, so the same look can be resolved
// against whichever palette is current with shield().*look.color.
struct StatusLook {
    QString label;
    QColor ShieldColors::*color;
    QString icon;
};

// Compares exact, case-sensitive strings. Anything not listed, an empty status included, ends up
// as "File no longer there", so a new status needs its own branch to avoid that label.
StatusLook historyLook(const QString& status) {
    if (status == QLatin1String("quarantined"))
        return {QStringLiteral("In quarantine"), &ShieldColors::safe, QStringLiteral("lock")};
    if (status == QLatin1String("deleted"))
        return {QStringLiteral("Deleted"), &ShieldColors::safe, QStringLiteral("delete")};
    if (status == QLatin1String("allowed"))
        return {QStringLiteral("Trusted by you"), &ShieldColors::accent, QStringLiteral("verified")};
    if (status == QLatin1String("ignored"))
        return {QStringLiteral("Ignored"), &ShieldColors::muted, QStringLiteral("visibility_off")};
    if (status == QLatin1String("resolved"))
        return {QStringLiteral("No longer a threat"), &ShieldColors::safe, QStringLiteral("check_circle")};
    return {QStringLiteral("File no longer there"), &ShieldColors::muted,
            QStringLiteral("do_not_disturb_on")};
}

// Any action other than "paused" or "allowed" gets the safe colour, unknown ones included.
QColor ShieldColors::*actionColor(const QString& action) {
    if (action == QLatin1String("paused"))
        return &ShieldColors::warning;
    if (action == QLatin1String("allowed"))
        return &ShieldColors::muted;
    return &ShieldColors::safe;
}

} // namespace

// --- Texts ---

QString SectionTexts::trustedName(const QJsonObject& file) {
    // Named after the first known path. With no path, the start of the fingerprint stands in:
    // "0123456789abcdef" becomes "0123456789ab…".
    const QJsonArray paths = file.value(QStringLiteral("paths")).toArray();
    if (!paths.isEmpty())
        return ThreatTexts::fileName(paths.first().toString());
    return str(file, "sha256").left(12) + QStringLiteral("…");
}

// Joins the parts that exist. Three paths give the first path, "+2 more copies" and the time it
// was trusted; no path leaves only the time.
QString SectionTexts::trustedLine(const QJsonObject& file) {
    const QJsonArray paths = file.value(QStringLiteral("paths")).toArray();
    QStringList parts;
    if (!paths.isEmpty())
        parts.append(paths.first().toString());
    if (paths.size() >= 2)
        parts.append(QStringLiteral("+%1 more copies").arg(paths.size() - 1));
    parts.append(QStringLiteral("trusted ") + ThreatTexts::when(str(file, "added_at")));
    return parts.join(QStringLiteral(" · "));
}

// The first member of an entry tells which sort of event it is, the second holds its JSON. Only
// "credential" is singled out; other values share the remaining branch here and in blockedTip.
QString SectionTexts::blockedTitle(const BlockedEntry& entry) {
    return guardCatchTitle(entry.first == QLatin1String("credential"), entry.second);
}

QString SectionTexts::blockedTip(const BlockedEntry& entry) {
    const QJsonObject& e = entry.second;
    // The key to read depends on the kind: "staged" entries show their path, other credential
    // entries their exe.
    if (entry.first == QLatin1String("credential"))
        return str(e, str(e, "kind") == QLatin1String("staged") ? "path" : "exe");
    return str(e, "process") + QStringLiteral(": ") + str(e, "why");
}

QString SectionTexts::actionLabel(const QString& action) {
    return guardActionText(action, QStringLiteral("Waiting for you"));
}

QString SectionTexts::historyLabel(const QString& status) {
    return historyLook(status).label;
}

QString SectionTexts::historyIcon(const QString& status) {
    return historyLook(status).icon;
}

// The word "old " brings its own trailing space, so leaving it out doesn't leave a double one. A
// count of 1 with history gives "Cleared 1 old entry.", and 3 without it "Cleared 3 entries."
QString SectionTexts::clearedMessage(qint64 count, bool history) {
    return QStringLiteral("Cleared %1 %2%3.")
        .arg(count)
        .arg(history ? QStringLiteral("old ") : QString())
        .arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
}

// --- SectionRow ---

SectionRow::SectionRow(Kind kind, std::function<void(const QString&, const QString&)> onUntrust,
                       QWidget* parent)
    : QWidget(parent), m_kind(kind), m_onUntrust(std::move(onUntrust)) {
    // The kind decides which children exist. Trusted rows get m_sub and the Untrust button but no
    // m_trailing; blocked and history rows get m_trailing only. The set functions use these
    // pointers unchecked, so setTrusted must be called on trusted rows and the other two on the
    // remaining kinds.
    m_icon = new QLabel;
    m_title = new ElidedLabel;
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);
    if (kind == Kind::trusted) {
        m_title->setFont(pixelFont(14, 600));
        m_sub = new ElidedLabel;
        m_sub->setFont(pixelFont(12));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_title);
        texts->addWidget(m_sub);
        line->addLayout(texts, 1);
        m_untrust =
            new CardButton(CardButtonLook::outlined, QStringLiteral("Untrust"), QStringLiteral("gpp_bad"));
        // Reads the fingerprint and title at click time, not when connected. Rows are reused for
        // other files, and this way the button acts on the file now shown.
        connect(m_untrust, &QPushButton::clicked, this, [this] {
            if (m_onUntrust)
                m_onUntrust(m_sha, m_title->text());
        });
        line->addWidget(m_untrust, 0, Qt::AlignVCenter);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        // The content sits in a box of its own so that GlassPanel can wrap it; the row itself only
        // holds the panel, without margins.
        auto* box = new QWidget;
        box->setLayout(line);
        outer->addWidget(new GlassPanel(box, QMargins(16, 12, 16, 12)));
    } else {
        m_title->setFont(pixelFont(13.5));
        m_trailing = label(QString(), pixelFont(12.5), true);
        line->addWidget(m_title, 1);
        line->addWidget(m_trailing, 0, Qt::AlignVCenter);
        line->setContentsMargins(6, 0, 6, 0);
        setLayout(line);
    }
    // The other kinds have no m_sub, hence the check. Run once for the first colour and again at
    // each theme change; with this as context, the connection ends with the row.
    const auto recolour = [this] {
        if (m_sub)
            m_sub->setColor(shield().muted);
    };
    recolour();
    connect(&AppTheme::instance(), &AppTheme::changed, this, recolour);
}

// Trusted rows are taller and take a 20 px icon, the others 18. The device pixel ratio goes along
// with the logical size so the pixmap can be made for the screen, while the label keeps its
// logical size.
void SectionRow::setIcon(const QString& icon, const QColor& color) {
    const int size = m_kind == Kind::trusted ? 20 : 18;
    m_icon->setPixmap(iconPixmap(icon, size, color, IconStyle::Outlined, devicePixelRatioF()));
    m_icon->setFixedSize(size, size);
}

void SectionRow::setTrusted(const QJsonObject& file) {
    // Kept for the Untrust button, which passes it on to identify the file.
    m_sha = file.value(QStringLiteral("sha256")).toString();
    setIcon(QStringLiteral("verified"), shield().accent);
    m_title->setText(SectionTexts::trustedName(file));
    m_sub->setText(SectionTexts::trustedLine(file));
}

void SectionRow::setBlocked(const BlockedEntry& entry) {
    const QString action = entry.second.value(QStringLiteral("action")).toString();
    // The icon is the same for all blocked entries; the action shows in the colour and in the
    // trailing text. The colour is taken from the palette current now.
    setIcon(QStringLiteral("block"), shield().*actionColor(action));
    m_title->setText(SectionTexts::blockedTitle(entry));
    m_title->setToolTip(plainToolTip(SectionTexts::blockedTip(entry)));
    m_trailing->setText(SectionTexts::actionLabel(action) + QStringLiteral(" · ") +
                        ThreatTexts::when(entry.second.value(QStringLiteral("at")).toString()));
}

void SectionRow::setHistory(const QJsonObject& entry) {
    const QString status = entry.value(QStringLiteral("status")).toString();
    // Looked up once, so icon, colour and label come from the same status.
    const StatusLook look = historyLook(status);
    setIcon(look.icon, shield().*look.color);
    m_title->setText(ThreatTexts::fileName(str(entry, "path")));
    m_title->setToolTip(plainToolTip(str(entry, "path")));
    const QJsonValue handled = entry.value(QStringLiteral("handled_at"));
    // An entry whose handled_at is null or absent falls back to the time it was found.
    const QString at = handled.isString() ? handled.toString() : str(entry, "found_at");
    m_trailing->setText(look.label + QStringLiteral(" · ") + ThreatTexts::when(at));
}

QString SectionRow::title() const {
    return m_title->text();
}

QString SectionRow::trailing() const {
    // Trusted rows have no trailing label, so their second line is returned instead.
    return m_trailing ? m_trailing->text() : m_sub->text();
}

// --- ThreatSections ---

ThreatSections::ThreatSections(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    // The 24 px at the sides match the inset of the threat panels, ThreatRowDelegate::kSide.
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);
    const QFont titleFont = pixelFont(22); // the theme's title style

    // Built by hand rather than with headed() below, as it has a hint under the title and no
    // button beside it.
    m_trustedBox = new QWidget;
    auto* trusted = new QVBoxLayout(m_trustedBox);
    trusted->setContentsMargins(0, 18, 0, 0);
    trusted->setSpacing(4);
    trusted->addWidget(label(QStringLiteral("Trusted by you"), titleFont, false));
    auto* trustedHint =
        label(QStringLiteral("Talvix never warns about these exact files. Untrust one to check it again."),
              pixelFont(13), true);
    trustedHint->setWordWrap(true);
    trusted->addWidget(trustedHint);
    m_trustedList = new QVBoxLayout;
    m_trustedList->setSpacing(8);
    m_trustedList->setContentsMargins(0, 8, 0, 0);
    trusted->addLayout(m_trustedList);

    // Builds the common frame of the blocked and history sections: title and button on one line,
    // an empty list beneath. The new list layout goes back through the pointer, so m_blockedList
    // and m_historyList are set only once this has run.
    const auto headed = [&](QWidget* box, const QString& title, QPushButton* button, QVBoxLayout** list) {
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 18, 0, 0);
        v->setSpacing(0);
        auto* line = new QHBoxLayout;
        line->addWidget(label(title, titleFont, false), 1);
        line->addWidget(button);
        v->addLayout(line);
        *list = new QVBoxLayout;
        (*list)->setSpacing(6);
        (*list)->setContentsMargins(0, 6, 0, 0);
        v->addLayout(*list);
    };
    m_blockedBox = new QWidget;
    m_clearBlocked = textButton(QStringLiteral("Clear"), QStringLiteral("cleaning_services"));
    // The callback may be empty; the click then does nothing.
    connect(m_clearBlocked, &QPushButton::clicked, this, [this] {
        if (m_actions.onClearBlocked)
            m_actions.onClearBlocked();
    });
    headed(m_blockedBox, QStringLiteral("Blocked by behaviour protection"), m_clearBlocked, &m_blockedList);
    m_historyBox = new QWidget;
    m_clearHistory = textButton(QStringLiteral("Clear old threats"), QStringLiteral("cleaning_services"));
    connect(m_clearHistory, &QPushButton::clicked, this, [this] {
        if (m_actions.onClearHistory)
            m_actions.onClearHistory();
    });
    headed(m_historyBox, QStringLiteral("Dealt with"), m_clearHistory, &m_historyList);

    column->addWidget(m_trustedBox);
    column->addWidget(m_blockedBox);
    column->addWidget(m_historyBox);
    // All sections stay hidden until set() brings something to show, so no bare headings appear
    // before the first load.
    m_trustedBox->hide();
    m_blockedBox->hide();
    m_historyBox->hide();
}

QList<SectionRow*> ThreatSections::shownRows(const QList<SectionRow*>& rows) {
    QList<SectionRow*> shown;
    for (SectionRow* row : rows) {
        // Asks for the row's own hidden flag. isVisible() would also be false while the page
        // around it isn't shown, and would then drop rows that do hold data.
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

// Rows are added when needed and hidden when spare, but not deleted here. With five rows and a
// count of 3, the last two are hidden; a later count of 6 shows all five again and creates one
// more. Hidden rows keep their old content until set() fills them again.
void ThreatSections::fit(QList<SectionRow*>& rows, QVBoxLayout* into, int count, SectionRow::Kind kind) {
    while (rows.size() < count) {
        auto* row = new SectionRow(kind, m_actions.onUntrust);
        into->addWidget(row);
        rows.append(row);
    }
    for (int i = 0; i < rows.size(); ++i)
        rows.at(i)->setVisible(i < count);
}

void ThreatSections::set(const QList<QJsonObject>& trusted, const QList<BlockedEntry>& blocked,
                         const QList<QJsonObject>& history, bool busy) {
    // fit() has to come before the loop, which indexes the rows directly and needs at least as
    // many of them as there are files. The same holds for the two lists below.
    fit(m_trustedRows, m_trustedList, int(trusted.size()), SectionRow::Kind::trusted);
    for (int i = 0; i < trusted.size(); ++i)
        m_trustedRows.at(i)->setTrusted(trusted.at(i));
    fit(m_blockedRows, m_blockedList, int(blocked.size()), SectionRow::Kind::blocked);
    for (int i = 0; i < blocked.size(); ++i)
        m_blockedRows.at(i)->setBlocked(blocked.at(i));
    // Only the first kHistoryShown entries get a row, in the order given, which keeps the number
    // of widgets bounded however long the history is.
    const int shown = std::min<int>(int(history.size()), kHistoryShown);
    fit(m_historyRows, m_historyList, shown, SectionRow::Kind::history);
    for (int i = 0; i < shown; ++i)
        m_historyRows.at(i)->setHistory(history.at(i));
    // Hides the whole box, so an empty section takes its heading and its button with it.
    m_trustedBox->setVisible(!trusted.isEmpty());
    m_blockedBox->setVisible(!blocked.isEmpty());
    m_historyBox->setVisible(!history.isEmpty());
    m_clearBlocked->setEnabled(!busy);
    m_clearHistory->setEnabled(!busy);
    // Applies the pending layout changes now; otherwise the height asked for next could still
    // reflect the rows shown before this call.
    layout()->activate();
    // The list places this footer across its row; only the height follows the content here.
    if (width() > 0)
        resize(width(), hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
    else
        adjustSize();
}

} // namespace talvix
