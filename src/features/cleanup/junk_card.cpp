/*
 * Runs the junk cleaner's card: it scans in the chosen mode, shows the categories with their
 * ticks, cleans the selection and scans again. The scan result, the ticks and the open category
 * are held by the card, and rows, summary and panes are brought in line with them. A new list goes
 * through rebuildResult(), which places the rows, opens one and refreshes the ticks; a changed
 * tick needs only refreshTicks(), and refresh() derives the buttons and status. One set of rows
 * moves between a wide and a narrow layout, each with its own parts pane. Scans are numbered, so a
 * late answer cannot replace a newer result.
 */
#include "features/cleanup/junk_card.h"

#include "core/activity.h"
#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/format/format.h"
#include "features/cleanup/junk_parts_pane.h"
#include "features/cleanup/junk_scan_progress.h"
#include "features/cleanup/junk_summary.h"
#include "features/cleanup/junk_texts.h"
#include "features/cleanup/junk_views.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/count_up_label.h"
#include "kit/elided_label.h"
#include "kit/entrance_fade.h"
#include "kit/feature_card.h"
#include "kit/focus_ring.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/rocket_progress.h"
#include "kit/scroll_to.h"
#include "kit/segmented_switch.h"
#include "kit/shadow.h"
#include "kit/toast.h"
#include "kit/tri_state_check.h"
#include "kit/tween.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace talvix::cleanup {

namespace {

// The scan, sent again at once while the engine answers that it is busy with another one, up to
// kRetries times. Stops retrying once `owner` is gone.
QCoro::Task<QJsonArray> fetchJunk(EngineClient* client, QString mode, QPointer<QObject> owner) {
    // Attempt 0 is the first request, so a limit of 3 would allow four requests in all. The
    // parameters are taken by value because the coroutine outlives the call that started it, and
    // references could dangle while it waits.
    for (int attempt = 0;; ++attempt) {
        try {
            co_return co_await client->speedJunk(mode);
        } catch (const EngineException& e) {
            // Only status 409 leads to another round; other errors go straight to the caller. C++
            // forbids co_await inside a catch block, so the handler just ends and the loop sends
            // the next request.
            if (e.statusCode() != 409 || attempt >= JunkCard::kRetries || !owner)
                throw;
        }
    }
}

Pressable::Behaviour rowBehaviour() {
    Pressable::Behaviour b;
    b.hoverMs = 150;
    b.spinner = false;
    b.keys = true;
    return b;
}

// A thin vertical line in the divider colour.
class Divider : public QWidget {
public:
    Divider() {
        setFixedWidth(1);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), shield().divider); }
};

} // namespace

CategoryRow::CategoryRow(const JunkCategory& category, std::function<void()> onTap,
                         std::function<void()> onCheck, QWidget* parent)
    : Pressable(std::move(onTap), rowBehaviour(), parent), m_category(category) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(category.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 10, 8);
    row->setSpacing(10);
    // A category whose parts are all in use cannot be ticked.
    const bool checkable = !category.listsParts() || freePartCount(category) > 0;
    // A category without listed parts stays tickable, since it has no parts that could all be in
    // use. Where ticking is ruled out the check gets an empty function, so it has no way to reach
    // the card's selection.
    m_check = new TriStateCheck(Qt::Unchecked, checkable ? std::move(onCheck) : std::function<void()>());
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    row->addWidget(new IconView(iconFor(category.key), 20, &ShieldColors::muted), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = new ElidedLabel(category.name);
    m_name->setFont(pixelFont(13.5, QFont::DemiBold));
    if (category.deep) {
        // The badge follows the name; a long name gives way (elided), the badge never does.
        m_name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        nameRow->addWidget(m_name);
        m_badge = themedLabel(QStringLiteral("DEEP"), 9.5, QFont::ExtraBold, &ShieldColors::accent);
        nameRow->addWidget(m_badge, 0, Qt::AlignVCenter);
        nameRow->addStretch(1);
    } else {
        // With the Ignored policy the name's own length does not count toward the row's width, so
        // a long name cannot widen the list; the stretch factor gives it the room there is.
        m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        nameRow->addWidget(m_name, 1);
    }
    texts->addLayout(nameRow);
    m_size = new CountUpLabel([](double v) { return formatBytes(qint64(v)); }, JunkCard::kCleanCountMs);
    m_size->setFont(pixelFont(12));
    followThemeColour(m_size, &ShieldColors::muted);
    m_size->setValue(double(category.bytes));
    texts->addWidget(m_size);
    // The note may be long (the programs to quit): it wraps in the narrow category list.
    m_note = plainLabel(QString(), 12, QFont::DemiBold, {}, true);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->hide();
    texts->addWidget(m_note);
    m_bar = new SizeBar;
    texts->addWidget(m_bar);
    row->addLayout(texts, 1);
    // Every row keeps the chevron's room, so all size bars share one track length and compare.
    auto* chevron = new IconView(QStringLiteral("chevron_right"), 20, &ShieldColors::muted);
    QSizePolicy keep = chevron->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    chevron->setSizePolicy(keep);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    if (!category.listsParts())
        chevron->hide();
    // The tween drives m_openShown between 0 and 1, and paintEvent() uses that as the strength of
    // the open row's tint.
    m_openTween = new Tween(kOpenMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_openTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_openShown = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void CategoryRow::setOpen(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    // Starts from the value now shown, not from an end point: a row closed again while at 0.4
    // fades from 0.4 to 0 without a jump.
    m_openTween->play(m_openShown, open ? 1.0 : 0.0);
}

// Brings the row in line with the selection. The size and the note share one place, so exactly one
// of them is shown: the note takes over whenever categoryNote() returns a kind other than size.
void CategoryRow::sync(const JunkSelection& selection, const QColor& colour, qint64 largest) {
    m_check->setState(selection.state(m_category));
    const CategoryNote note = categoryNote(m_category, selection);
    const bool size = note.kind == CategoryNote::Kind::size;
    m_size->setVisible(size);
    m_note->setVisible(!size);
    if (!size) {
        if (m_note->text() != note.text)
            m_note->setText(note.text);
        followThemeColour(m_note, note.kind == CategoryNote::Kind::blocked ? &ShieldColors::warning
                                                                           : &ShieldColors::brand);
    }
    // The bar is relative to the largest category, not to the total: 300 MB beside a largest of
    // 1200 MB fills a quarter. Raising the divisor to at least 1 avoids a division by zero.
    m_bar->set(double(m_category.bytes) / double(std::max<qint64>(1, largest)), colour);
}

QString CategoryRow::noteText() const {
    // isHidden() tells whether the note itself was hidden. isVisible() would also be false while a
    // parent is hidden, and would then pick the size even for a row that has a note.
    return m_note->isHidden() ? m_size->text() : m_note->text();
}

void CategoryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    QPainterPath path;
    // The half-pixel inset keeps the antialiased edge inside the widget. The open tint is painted
    // first and the hover tint over it, so an open row still reacts to the pointer.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (m_openShown > 0)
        p.fillPath(path, withAlpha(c.brand, 0.10 * m_openShown));
    if (hoverShown() > 0)
        p.fillPath(path, scaleAlpha(c.hover, hoverShown()));
}

JunkCard::JunkCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_modePicker = SegmentedSwitch::ofTexts(
        {{QStringLiteral("quick"), QStringLiteral("Quick")},
         {QStringLiteral("deep"), QStringLiteral("Deep")}},
        m_mode, [this](const QString& mode) { setMode(mode); }, SegmentedSwitch::Size::compact);
    m_modePicker->setObjectName(QStringLiteral("junkMode"));

    m_firstScan =
        new CardButton(CardButtonLook::filled, scanButtonText(false, false), QStringLiteral("search"));
    m_firstScan->setObjectName(QStringLiteral("junkScan"));
    m_rescan = new CardButton(CardButtonLook::text, scanButtonText(false, false), QStringLiteral("refresh"));
    m_rescan->setObjectName(QStringLiteral("junkRescan"));
    m_cleanButton = new CardButton(CardButtonLook::filled, QStringLiteral("Select what to clean"),
                                   QStringLiteral("auto_delete"));
    m_cleanButton->setObjectName(QStringLiteral("junkClean"));
    for (CardButton* scan : {m_firstScan, m_rescan}) {
        connect(scan, &QPushButton::clicked, this, [this, scan] {
            // The focus is read before load() starts, because its first refresh() already turns
            // the button busy. The flag is set only for the first scan's button, the one that
            // disappears when a result arrives.
            m_focusToRescan = scan == m_firstScan && scan->hasFocus();
            spawn(load(false), QStringLiteral("junk cleaner"));
        });
    }
    connect(m_cleanButton, &QPushButton::clicked, this,
            [this] { spawn(clean(), QStringLiteral("junk cleaner")); });
    // This label is never shown; it serves as the counter behind the clean button's size. Each
    // step of its count calls refresh(), which copies the shown number into the button's text.
    m_cleanCount = new CountUpLabel([](double v) { return formatBytes(qint64(v)); }, kCleanCountMs);
    m_cleanCount->setParent(this);
    m_cleanCount->hide();
    connect(m_cleanCount, &CountUpLabel::shownChanged, this, [this] { refresh(); });

    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 4, 0, 0);
    m_bodyLayout->setSpacing(0);

    m_result = new QWidget;
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(16);
    m_summary = new JunkSummary([this](const QString& key) { pick(key); });
    result->addWidget(m_summary);

    m_band = new QWidget;
    m_band->setFixedHeight(kBandHeight);
    auto* band = new QHBoxLayout(m_band);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(16);
    m_listScroll = new QScrollArea;
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listScroll->setFixedWidth(kListWidth);
    auto* listContent = new QWidget;
    m_listLayout = new QVBoxLayout(listContent);
    m_listLayout->setContentsMargins(0, 0, 6, 0);
    m_listLayout->setSpacing(4);
    // The stretch stays the last item and pushes the rows to the top; placeResult() inserts rows
    // by index, ahead of it.
    m_listLayout->addStretch(1);
    setSeeThroughContent(m_listScroll, listContent);
    band->addWidget(m_listScroll);
    band->addWidget(new Divider);
    // Both panes get the same actions. The category is looked up at the moment of the click, not
    // captured here, because a pane is reused for one category after another; with no pane
    // showing, the click does nothing.
    const auto paneActions = [this] {
        JunkPartsPane::Actions a;
        a.togglePart = [this](const QString& id) {
            if (const JunkPartsPane* pane = partsPane())
                togglePart(pane->category().key, id);
        };
        a.selectAll = [this] {
            if (const JunkPartsPane* pane = partsPane())
                selectAll(pane->category().key);
        };
        a.selectNone = [this] {
            if (const JunkPartsPane* pane = partsPane())
                selectNone(pane->category().key);
        };
        return a;
    };
    m_widePane = new JunkPartsPane(true, paneActions());
    band->addWidget(m_widePane, 1);
    result->addWidget(m_band);

    m_narrow = new QWidget;
    m_narrowLayout = new QVBoxLayout(m_narrow);
    m_narrowLayout->setContentsMargins(0, 0, 0, 0);
    m_narrowLayout->setSpacing(4);
    // This box holds the narrow layout's only pane. It sits among the rows, and syncOpen() moves
    // it under whichever row is open.
    m_narrowBox = new QWidget;
    m_narrowBox->setFixedHeight(kNarrowPaneHeight);
    auto* box = new QVBoxLayout(m_narrowBox);
    box->setContentsMargins(8, 4, 0, 8);
    m_narrowPane = new JunkPartsPane(false, paneActions());
    box->addWidget(m_narrowPane);
    m_narrowLayout->addWidget(m_narrowBox);
    m_narrowBox->hide();
    result->addWidget(m_narrow);
    m_narrow->hide();
    m_bodyLayout->addWidget(m_result);
    m_result->hide();

    FeatureCardOptions options;
    options.trailing = m_modePicker;
    options.body = m_body;
    options.actions = {m_firstScan, m_rescan, m_cleanButton};
    options.status = QStringLiteral("Not scanned yet");
    options.statusColor = shield().muted;
    m_card = new FeatureCard(QStringLiteral("cleaning_services"), QStringLiteral("Junk cleaner"),
                             kJunkDescription, options);
    layout->addWidget(m_card);
    // Both calls are needed: refreshTicks() recolours the rows but returns early when there is no
    // result, and the status dot must follow the theme then too.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        refresh();
        refreshTicks();
    });
    refresh();
}

JunkCard::~JunkCard() = default;

qint64 JunkCard::foundTotal() const {
    qint64 total = 0;
    if (m_categories) {
        for (const JunkCategory& c : *m_categories)
            total = addBytes(total, c.bytes);
    }
    return total;
}

qint64 JunkCard::selectedTotal() const {
    return m_categories ? m_selection.selectedTotal(*m_categories) : 0;
}

// Starts at 1, so the result can serve as a divisor even when there are no categories or all are
// empty.
qint64 JunkCard::largest() const {
    qint64 most = 1;
    if (m_categories) {
        for (const JunkCategory& c : *m_categories)
            most = std::max(most, c.bytes);
    }
    return most;
}

// The pointer leads into m_categories, so it is valid only until that list is replaced or reset.
// Look the key up again after a rebuild or a co_await instead of keeping the pointer.
const JunkCategory* JunkCard::category(const QString& key) const {
    if (!m_categories)
        return nullptr;
    for (const JunkCategory& c : *m_categories) {
        if (c.key == key)
            return &c;
    }
    return nullptr;
}

// The colour comes from the category's place in the current list, not from its key, so it can
// change when a category before it drops out. An unknown key is passed on as position -1.
QColor JunkCard::colourOf(const QString& key) const {
    int position = -1;
    if (m_categories) {
        for (qsizetype i = 0; i < m_categories->size(); ++i) {
            if ((*m_categories)[i].key == key) {
                position = int(i);
                break;
            }
        }
    }
    return junkPalette(shield()).value(paletteIndex(position));
}

CategoryRow* JunkCard::row(const QString& key) const {
    for (CategoryRow* r : m_rows) {
        if (r->category().key == key)
            return r;
    }
    return nullptr;
}

// Returns the pane now in use, or null when there is nothing to act on: no result, an empty one,
// or a narrow layout with its pane closed. Callers must check for null.
JunkPartsPane* JunkCard::partsPane() const {
    if (!m_categories || m_categories->isEmpty())
        return nullptr;
    if (m_wide)
        return m_widePane;
    return m_narrowBox->isHidden() ? nullptr : m_narrowPane;
}

// Derives the buttons, status and progress from the card's state and may be called at any time. It
// also runs on each step of the size count, which is why several setters are called only when
// their value differs.
void JunkCard::refresh() {
    const bool hasResult = m_categories.has_value();
    const bool scanning = this->scanning();
    const bool refreshing = this->refreshing();
    const bool deep = m_mode == QLatin1String("deep");
    const qint64 found = foundTotal();
    const qint64 selected = selectedTotal();

    const JunkStatus status =
        junkStatus({hasResult, scanning, refreshing, deep, found, selected, m_freedBytes});
    if (m_card->status() != status.text)
        m_card->setStatus(status.text);
    const ShieldColors& c = shield();
    const QColor dot = status.muted ? c.muted : status.warning ? c.warning : c.safe;
    if (m_card->statusColorShown() != dot)
        m_card->setStatusColor(dot);

    // Hidden with the focus, the first scan's button would pass it down the window.
    if (hasResult && m_firstScan->hasFocus()) {
        m_focusToRescan = true;
        m_firstScan->clearFocus();
    }
    m_firstScan->setVisible(!hasResult);
    m_rescan->setVisible(hasResult);
    m_cleanButton->setVisible(hasResult);
    m_firstScan->setIdleText(scanButtonText(deep, false));
    m_rescan->setIdleText(scanButtonText(deep, false));
    m_firstScan->setBusy(scanning, scanButtonText(deep, true));
    m_rescan->setBusy(scanning, scanButtonText(deep, true));
    if (!scanning)
        m_rescan->setAvailable(!m_cleaning && !refreshing);
    // The first scan's button makes way for the rescan: the focus it held goes there once the
    // scan is over (the result comes while the rescan still reads "Scanning…" and takes no focus).
    if (m_focusToRescan && !scanning) {
        m_focusToRescan = false;
        QWidget* now = QApplication::focusWidget();
        // The focus moves only if nobody holds it or the old button still does, so a user who has
        // gone to another control meanwhile is not pulled back.
        if (hasResult && (!now || now == m_firstScan) && m_rescan->isEnabled() && m_rescan->isVisible())
            m_rescan->setFocus(Qt::OtherFocusReason);
    }

    // Compares the count's target, not the number now shown. Setting the value on each call would
    // start the count anew at every step, as the steps themselves call refresh().
    if (m_cleanCount->value() != double(selected))
        m_cleanCount->setValue(double(selected));
    // The size counts up in bold after "Clean ".
    if (selected == 0)
        m_cleanButton->setIdleText(QStringLiteral("Select what to clean"));
    else
        m_cleanButton->setIdleText(QStringLiteral("Clean "), formatBytes(qint64(m_cleanCount->shown())));
    m_cleanButton->setBusy(m_cleaning, QStringLiteral("Cleaning…"));
    if (!m_cleaning)
        m_cleanButton->setAvailable(!refreshing && selected > 0);
    // Must come before the body's visibility is set below, which depends on whether m_progress
    // exists after this call. An empty result hides the list, yet still counts as a result for the
    // buttons.
    syncProgress();
    const bool showResult = hasResult && !m_categories->isEmpty();
    m_result->setVisible(showResult);
    m_body->setVisible(showResult || m_progress);
}

void JunkCard::syncProgress() {
    // The progress view is for a scan with no result to show. A rescan keeps the present list on
    // screen and shows its activity on the button alone.
    const bool want = !m_categories && scanning();
    if (want && !m_progress) {
        m_progress = new JunkScanProgress(m_client, [](const QString& key) { return iconFor(key); });
        m_bodyLayout->insertWidget(0, m_progress);
    } else if (!want && m_progress) {
        // Dropped with its poll: answers still on their way are ignored.
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // The ring, the comet and the bar repaint over the card many times a second.
    m_card->setCachedSurface(m_progress != nullptr);
}

// Updates the present rows, summary and pane after a tick has changed, without making anything
// anew. It ends in refresh(), since the selected total also decides the clean button's text and
// state.
void JunkCard::refreshTicks() {
    if (!m_categories)
        return;
    const qint64 most = largest();
    for (CategoryRow* r : m_rows)
        r->sync(m_selection, colourOf(r->category().key), most);
    m_summary->setSelected(selectedTotal());
    if (JunkPartsPane* pane = partsPane())
        pane->refreshTicks();
    refresh();
}

void JunkCard::rebuildResult() {
    // The rows belong to one list: made anew when the list changes.
    for (EntranceFade* fade : m_rowFades) {
        // Taken out of the layout at once, because deleteLater() acts only when control returns to
        // the event loop; until then the old rows would still hold places and upset the indexes
        // used by placeResult().
        if (QLayout* holder = fade->parentWidget() ? fade->parentWidget()->layout() : nullptr)
            holder->removeWidget(fade);
        fade->hide();
        fade->deleteLater();
    }
    m_rowFades.clear();
    m_rows.clear();
    // Numbers the lists, so that syncOpen() can tell a new list from the old one even when the
    // open key is the same.
    ++m_listMade;
    if (m_categories) {
        int position = 0;
        for (const JunkCategory& c : *m_categories) {
            const QString key = c.key;
            auto* r = new CategoryRow(
                c, [this, key] { tapRow(key); }, [this, key] { toggleCategory(key); });
            m_rows.append(r);
            // The second argument grows with the position, 0, 30, 60 for the first three rows, so
            // they come in one after another.
            m_rowFades.append(new EntranceFade(r, 30 * position++));
        }
        m_summary->setCategories(*m_categories);
    }
    placeResult();
    refreshTicks();
}

void JunkCard::placeResult() {
    m_band->setVisible(m_wide);
    m_narrow->setVisible(!m_wide);
    QVBoxLayout* target = m_wide ? m_listLayout : m_narrowLayout;
    for (int i = 0; i < m_rowFades.size(); ++i) {
        EntranceFade* fade = m_rowFades[i];
        if (QLayout* holder = fade->parentWidget() ? fade->parentWidget()->layout() : nullptr) {
            if (holder != target)
                holder->removeWidget(fade);
        }
        // In the wide list the rows sit above its stretch.
        if (target->indexOf(fade) != i) {
            target->removeWidget(fade);
            target->insertWidget(i, fade);
        }
    }
    syncOpen();
}

void JunkCard::syncOpen() {
    if (!m_categories)
        return;
    // The wide layout always shows a category if there is one, so it falls back to the first when
    // the open key is unset or gone. The fallback is not written to m_openKey, so a narrow layout
    // with all rows closed stays closed after a spell of being wide.
    std::optional<QString> shown = m_openKey;
    if (m_wide && (!shown || !category(*shown)))
        shown = m_categories->isEmpty() ? std::nullopt : std::optional(m_categories->first().key);
    for (CategoryRow* r : m_rows)
        r->setOpen(shown && r->category().key == *shown);
    const JunkCategory* open = shown ? category(*shown) : nullptr;
    if (m_wide) {
        // A new list (the one left after a clean) may hold the same key with other parts.
        if (open && (open->key != m_widePane->category().key || m_wideShows != m_listMade)) {
            m_widePane->setCategory(*open, &m_selection);
            m_wideShows = m_listMade;
        } else if (open)
            m_widePane->refreshTicks();
        return;
    }
    const bool showPane = open && open->listsParts();
    if (showPane) {
        EntranceFade* fade = m_rowFades.value(int(m_rows.indexOf(row(open->key))));
        // The box leaves the layout before the row's index is read. With A, box, B, C and C
        // opened, C is then at 2 and the box goes to 3; left in place, it would have counted as a
        // row and shifted the index by one.
        m_narrowLayout->removeWidget(m_narrowBox);
        m_narrowLayout->insertWidget(m_narrowLayout->indexOf(fade) + 1, m_narrowBox);
        if (open->key != m_narrowPane->category().key || m_narrowShows != m_listMade) {
            m_narrowPane->setCategory(*open, &m_selection);
            m_narrowShows = m_listMade;
        } else
            m_narrowPane->refreshTicks();
    }
    m_narrowBox->setVisible(showPane);
}

void JunkCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width the card's body gets inside the card's 20 px padding decides.
    const bool wide = width() - 40 >= kWide;
    if (wide == m_wide)
        return;
    m_wide = wide;
    // The category's pane shows what the other pane showed.
    if (m_categories && !m_categories->isEmpty()) {
        JunkPartsPane* pane = m_wide ? m_widePane : m_narrowPane;
        if (const JunkCategory* open = m_openKey ? category(*m_openKey) : nullptr) {
            pane->setCategory(*open, &m_selection);
            (m_wide ? m_wideShows : m_narrowShows) = m_listMade;
        }
    }
    placeResult();
}

void JunkCard::setMode(const QString& mode) {
    if (mode == m_mode)
        return;
    // A scan under way for the old mode is not cancelled; load() compares its mode with this one
    // and drops the answer. Going from quick to deep and back to quick before it arrives lets it
    // apply after all.
    m_mode = mode;
    m_modePicker->setCurrent(mode);
    // The ticks stay until the next scan result replaces them.
    m_categories.reset();
    m_openKey.reset();
    rebuildResult();
    refresh();
}

void JunkCard::toggleCategory(const QString& key) {
    const JunkCategory* c = category(key);
    if (!c)
        return;
    // Ticking a category also opens it. syncOpen() comes first, so the pane that refreshTicks()
    // updates is already the one of this category.
    m_openKey = key;
    m_selection.toggleCategory(*c);
    syncOpen();
    refreshTicks();
}

void JunkCard::togglePart(const QString& key, const QString& id) {
    const JunkCategory* c = category(key);
    if (!c)
        return;
    m_selection.togglePart(*c, id);
    refreshTicks();
}

void JunkCard::selectAll(const QString& key) {
    if (const JunkCategory* c = category(key)) {
        m_selection.selectAll(*c);
        refreshTicks();
    }
}

void JunkCard::selectNone(const QString& key) {
    if (const JunkCategory* c = category(key)) {
        m_selection.selectNone(*c);
        refreshTicks();
    }
}

void JunkCard::tapRow(const QString& key) {
    // A second tap closes the row only in the narrow layout; the wide one has a pane that always
    // needs a category. Unlike this, pick() never closes.
    if (!m_wide && m_openKey == key)
        m_openKey.reset();
    else
        m_openKey = key;
    syncOpen();
}

void JunkCard::pick(const QString& key) {
    m_openKey = key;
    syncOpen();
}

QCoro::Task<> JunkCard::load(bool afterClean) {
    // Scans can overlap, hence a number for each and counters instead of flags: the first to
    // finish must not end the busy state while another still runs.
    const int seq = ++m_scansStarted;
    if (afterClean)
        ++m_refreshRuns;
    else
        ++m_scanRuns;
    refresh();
    // Kept as a copy, because m_mode may change while the answer is awaited and the two are
    // compared afterwards.
    const QString mode = m_mode;
    try {
        auto scanning = activity().run(fetchJunk(m_client, mode, QPointer<QObject>(this)));
        const QJsonArray answer = co_await alive(this, std::move(scanning));
        QList<JunkCategory> categories;
        try {
            categories = shownCategories(junkCategoriesFrom(answer));
        } catch (const ModelError&) {
            // Turned into an EngineException, so an unreadable answer ends in the same toast as a
            // failed request and the previous result stays.
            throw EngineException(kCouldNotUnderstand);
        }
        // Only the newest answer for the mode now chosen applies.
        if (mode == m_mode && seq > m_newestApplied) {
            m_newestApplied = seq;
            m_categories = std::move(categories);
            m_selection.reset(*m_categories, !afterClean);
            m_openKey = m_categories->isEmpty() ? std::nullopt : std::optional(m_categories->first().key);
            rebuildResult();
        }
    } catch (const EngineException& e) {
        showToast(this, e.message(), ToastKind::error);
    }
    // Reached whether the answer was applied, dropped or failed with an EngineException, so the
    // counter raised at the start comes down again and the buttons are freed.
    if (afterClean)
        --m_refreshRuns;
    else
        --m_scanRuns;
    refresh();
    emit settled();
}

QCoro::Task<> JunkCard::clean() {
    // The list is copied because m_categories may be replaced while the dialog is up. The request
    // and the later afterClean() must work from the same list.
    const QList<JunkCategory> taken = m_categories.value_or(QList<JunkCategory>());
    const CleanRequest request = m_selection.cleanRequest(taken);
    const bool hadFocus = m_cleanButton->hasFocus();
    m_cleaning = true;
    refresh();
    EngineClient* client = m_client;
    RocketProgress<CleanOutcome> args;
    args.title = QStringLiteral("Cleaning your PC");
    args.steps = cleanSteps(request.chosen);
    const bool toBin = request.anyToBin;
    args.summary = [toBin](const CleanOutcome& outcome) { return cleanSummary(outcome, toBin); };
    const QStringList keys = request.keys;
    const QJsonObject parts = request.parts;
    // The task and the cancel handler capture the client and plain copies, not the card, so they
    // do not depend on the card still existing. The client must outlive them.
    args.task = [client, keys, parts]() -> QCoro::Task<CleanOutcome> {
        const QJsonObject answer = co_await client->cleanJunk(keys, parts);
        try {
            co_return cleanOutcomeFrom(answer);
        } catch (const ModelError&) {
            throw EngineException(kCouldNotUnderstand);
        }
    };
    args.onCancel = [client]() -> QCoro::Task<> {
        try {
            co_await client->cancelClean();
        } catch (const EngineException&) {
            // The dialog closes either way; what was removed shows at the next scan.
        }
    };
    auto progress = showRocketProgress<CleanOutcome>(this, std::move(args));
    const std::optional<CleanOutcome> outcome = co_await alive(this, std::move(progress));
    m_cleaning = false;
    // No outcome means that the dialog ended without a result; the list and the ticks then stay as
    // they were, and no new scan is started.
    if (!outcome) {
        refresh();
        emit settled();
        co_return;
    }
    m_freedBytes = outcome->freedBytes.value_or(0);
    // What should be left is worked out here from the request, so the card shows it at once
    // instead of waiting for the next scan. Categories with nothing left are taken out.
    QList<JunkCategory> left = m_selection.afterClean(taken, request);
    left.removeIf([](const JunkCategory& c) { return c.bytes <= 0; });
    m_categories = std::move(left);
    // Scans that started before the clean would bring back what it removed.
    m_newestApplied = m_scansStarted;
    // The open category stays open if it is still listed; otherwise the first one left takes its
    // place, or none when the list is empty.
    if (m_openKey && !category(*m_openKey))
        m_openKey = m_categories->isEmpty() ? std::nullopt : std::optional(m_categories->first().key);
    rebuildResult();
    // This scan replaces the worked-out list with the engine's own figures. It emits settled()
    // itself, which is why only the path without an outcome emits it here.
    co_await alive(this, load(true));
    // Nothing is ticked after a clean, so its button stays off and the focus it keeps waits for
    // nothing: the rescan beside it takes it, unless the user has put it elsewhere meanwhile.
    if (hadFocus && !QApplication::focusWidget() && !m_cleanButton->isEnabled() && m_rescan->isEnabled() &&
        m_rescan->isVisible())
        m_rescan->setFocus(Qt::OtherFocusReason);
}

} // namespace talvix::cleanup
