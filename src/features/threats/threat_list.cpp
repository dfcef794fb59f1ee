/*
 * Turns threat objects from JSON into painted, clickable rows of a framed list. The model digests
 * each object into a row, and the delegate lays that row out in one geometry function that sizing,
 * painting, hit testing and tooltips share, so what is drawn and what can be clicked agree.
 * Selection, expansion and the busy flag stay with the caller; the model only points at them, so a
 * change shows once the rows are laid out or painted again. The view turns a left press and
 * release on the same control into one signal, and passes hover on to the delegate.
 */
#include "features/threats/threat_list.h"

#include "features/threats/threat_texts.h"
#include "kit/app_theme.h"
#include "kit/framed_list.h"
#include "kit/icons.h"
#include "kit/tri_state_check.h"

#include <QApplication>
#include <QHelpEvent>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace talvix {

namespace {

constexpr int kPad = 16;
constexpr int kPadTop = 14;
constexpr int kTopLine = 28;
constexpr int kSentenceLine = 19; // 13.5 px at line height 1.4
// Longer sentences still count as three lines, and paint clips whatever wraps beyond them.
constexpr int kMaxSentenceLines = 3;
constexpr int kPathLine = 16;
constexpr int kDetailLine = 22;
constexpr int kButtons = 32;
// Width of the left column in an expanded row; labels are elided 8 px earlier, at 152, to keep
// them off the value.
constexpr int kLabelColumn = 160;

// Takes the theme font current at the time of the call and changes only size and weight. The size
// is fractional, which QFont::setPixelSize cannot take, hence the setPixelSizeF helper.
QFont sized(double px, int weight = QFont::Normal) {
    QFont font = AppTheme::instance().current().font();
    setPixelSizeF(font, px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Geometry measures these strings and paint draws them. Both must use the same constant, or a
// label would no longer fit its button box.
const QString kFix = QStringLiteral("Fix");
const QString kIgnore = QStringLiteral("Ignore");
const QString kSafe = QStringLiteral("It's safe");
const QString kDelete = QStringLiteral("Delete");
const QString kDetails = QStringLiteral("Details");
const QString kHide = QStringLiteral("Hide details");

} // namespace

// The order of the append calls is the order of the lines in an expanded row. Missing keys read as
// empty strings or an empty array, so an incomplete object still gives a row.
ThreatRow ThreatRow::from(const QJsonObject& json) {
    ThreatRow row;
    row.json = json;
    row.id = json.value(QStringLiteral("id")).toString();
    row.path = json.value(QStringLiteral("path")).toString();
    row.file = ThreatTexts::fileName(row.path);
    row.dangerous = ThreatTexts::dangerous(json);
    row.name = ThreatTexts::name(json);
    row.sentence = ThreatTexts::sentence(json);
    row.details.append({QStringLiteral("Detected as"), row.name.value_or(QStringLiteral("-"))});
    const QJsonObject result = json.value(QStringLiteral("result")).toObject();
    // One line per detection, so a row's expanded height depends on how many there are; a missing
    // result adds none.
    for (const QJsonValue& value : result.value(QStringLiteral("detections")).toArray()) {
        const QJsonObject d = value.toObject();
        row.details.append({QStringLiteral("Found by ") + d.value(QStringLiteral("engine")).toString(),
                            d.value(QStringLiteral("name")).toString() + QStringLiteral(": ") +
                                ThreatTexts::text(d, QStringLiteral("detail")).value_or(QString())});
    }
    // The fingerprint line is left out, not shown empty, when ThreatTexts::text returns nothing.
    if (const auto sha = ThreatTexts::text(json, QStringLiteral("sha256")))
        row.details.append({QStringLiteral("Fingerprint (SHA-256)"), *sha});
    row.details.append({QStringLiteral("Found"), ThreatTexts::found(json)});
    return row;
}

// --- Model ---

ThreatListModel::ThreatListModel(QObject* parent) : FramedListModel(parent) {}

// Digests all objects before handing over the finished list, so m_rows stays untouched while the
// new rows are built. New rows start with wrapWidth -1 and get their sentence measured at first
// layout.
void ThreatListModel::setThreats(const QList<QJsonObject>& threats) {
    QList<ThreatRow> rows;
    rows.reserve(threats.size());
    for (const QJsonObject& json : threats)
        rows.append(ThreatRow::from(json));
    replaceItems(m_rows, std::move(rows));
}

// Keeps the pointers, not copies, so the pointed-to objects must outlive their use here. A null
// pointer reads as nothing selected, nothing expanded or not busy. No signal is sent; call
// refresh() after changing the sets or the flag.
void ThreatListModel::setView(const QSet<QString>* selected, const QSet<QString>* expanded,
                              const bool* busy) {
    m_selected = selected;
    m_expanded = expanded;
    m_busy = busy;
}

void ThreatListModel::refresh() {
    // Threats start at row 1 because row 0 is the header: three threats give rows 1 to 3. Without
    // the check an empty list would signal the reversed range 1 to 0.
    if (!m_rows.isEmpty())
        emit dataChanged(index(1), index(threatCount()));
}

// --- Geometry ---

QRect ThreatRowGeometry::rectOf(RowControl control) const {
    switch (control) {
    case RowControl::check:
        // Grows the 20 px box to a 28 px target, so a near miss still counts. Only hit testing and
        // repaint areas use this larger rectangle; painting uses the bare one.
        return check.adjusted(-4, -4, 4, 4);
    case RowControl::fix:
        return fix;
    case RowControl::ignore:
        return ignore;
    case RowControl::safe:
        return safe;
    case RowControl::remove:
        return remove;
    case RowControl::details:
        return details;
    case RowControl::none:
        break;
    }
    // An empty rectangle contains no point, so RowControl::none can't be hit.
    return {};
}

// Tests the same rectangles that rectOf gives to the view, enlarged check box included. A new
// control must be added to this list as well as to rectOf, or it can't be clicked.
RowControl ThreatRowGeometry::controlAt(const QPoint& point) const {
    for (RowControl c : {RowControl::check, RowControl::fix, RowControl::ignore, RowControl::safe,
                         RowControl::remove, RowControl::details}) {
        if (rectOf(c).contains(point))
            return c;
    }
    return RowControl::none;
}

// --- Delegate ---

ThreatRowDelegate::ThreatRowDelegate(ThreatListModel* model, QObject* parent)
    : FramedListDelegate(model, parent), m_model(model), m_nameFont(sized(15, 700)),
      m_pillFont(sized(10.5, 800)), m_sentenceFont(sized(13.5)), m_pathFont(sized(12)),
      m_detailFont(sized(12.5)), m_buttonFont(sized(13.5, 600)) {}

// Only stores the state; the view must update the old and new areas itself for the highlight to
// move.
void ThreatRowDelegate::setHover(int threat, RowControl control) {
    m_hoverThreat = threat;
    m_hoverControl = control;
}

// Counts wrapped lines and caches the result in the row's mutable fields for one width at a time.
// The width alone can serve as key because the sentence and the font stay the same for the life of
// a row. A resize changes the width and so forces a new measurement.
int ThreatRowDelegate::sentenceLines(const ThreatRow& row, int width) const {
    if (row.wrapWidth != width) {
        const QFontMetrics metrics(m_sentenceFont);
        const QRect bounds =
            metrics.boundingRect(QRect(0, 0, std::max(width, 40), 100000), Qt::TextWordWrap, row.sentence);
        // Rounds the height to the nearest whole line. With a spacing of 16, a height of 32 gives
        // (32 + 8) / 16 = 2 lines, and 80 gives 5, capped at 3. The lower bound keeps one line for
        // an empty sentence.
        row.sentenceLines =
            std::clamp((bounds.height() + metrics.lineSpacing() / 2) / std::max(1, metrics.lineSpacing()), 1,
                       kMaxSentenceLines);
        row.wrapWidth = width;
    }
    return row.sentenceLines;
}

// Lays the row out from top to bottom, with y as the running edge. It reads the item's position
// and width but not its height, which lets sizeHint call it with a height of 0 to find out how
// tall the row must be.
ThreatRowGeometry ThreatRowDelegate::geometry(int threat, const QRect& item) const {
    const ThreatRow& row = m_model->threat(threat);
    const bool open = m_model->expanded(row.id);
    ThreatRowGeometry g;
    // The first threat sits further below the header panel than the threats sit from each other.
    const int gap = threat == 0 ? kFirstGap : kGap;
    const int left = item.left() + kSide + kPad;
    const int right = item.right() - kSide - kPad;
    const int width = std::max(0, right - left);
    int y = item.top() + gap + kPadTop;
    g.check = QRect(left, y + (kTopLine - 20) / 2, 20, 20);
    g.icon = QRect(left + 30, y + 2, 24, 24);
    const QFontMetrics pillMetrics(m_pillFont);
    const QString pill = row.dangerous ? QStringLiteral("DANGEROUS") : QStringLiteral("SUSPICIOUS");
    const int pillWidth = pillMetrics.horizontalAdvance(pill) + 16;
    const int nameLeft = left + 62;
    // Reserves the pill and its 10 px gap first, so a long file name is shortened before the pill
    // is pushed out of the panel. A short name takes only its own width plus one pixel, and the
    // pill follows right behind it.
    const int nameRoom = std::max(0, right - nameLeft - pillWidth - 10);
    const int nameWidth = std::min(nameRoom, QFontMetrics(m_nameFont).horizontalAdvance(row.file) + 1);
    g.name = QRect(nameLeft, y, nameWidth, kTopLine);
    g.pill = QRect(nameLeft + nameWidth + 10, y + (kTopLine - 20) / 2, pillWidth, 20);
    y += kTopLine + 4;
    // Sizing and painting should arrive here with the same width. Otherwise the line count could
    // differ between them, and the painted row would not match the height reserved for it.
    const int lines = sentenceLines(row, width);
    g.sentence = QRect(left, y, width, lines * kSentenceLine);
    y += lines * kSentenceLine + 4;
    g.path = QRect(left, y, width, kPathLine);
    y += kPathLine;
    // Only expanded rows get detail rectangles, one per entry of row.details and in the same
    // order; paint relies on the matching indexes.
    if (open) {
        y += 8;
        for (int i = 0; i < row.details.size(); ++i) {
            g.detailLines.append(QRect(left, y, width, kDetailLine));
            y += kDetailLine;
        }
    }
    y += 10;
    const QFontMetrics button(m_buttonFont);
    int x = left;
    // Places buttons from left to right, 4 px apart. The 24 is 12 px of padding on both sides, and
    // extra makes room for an icon: 24 before the text or 20 after it. A Fix label 30 px wide
    // gives a box of 30 + 24 + 24 = 78, and the next button starts 82 px further on.
    const auto place = [&](int textWidth, int extra) {
        const QRect box(x, y, textWidth + 24 + extra, kButtons);
        x += box.width() + 4;
        return box;
    };
    g.fix = place(button.horizontalAdvance(kFix), 24);
    g.ignore = place(button.horizontalAdvance(kIgnore), 0);
    g.safe = place(button.horizontalAdvance(kSafe), 20);
    g.remove = place(button.horizontalAdvance(kDelete), 0);
    // The label changes with the expansion state, and so does the width. Being last, the button
    // can grow without moving the others.
    g.details = place(button.horizontalAdvance(open ? kHide : kDetails), 20);
    y += kButtons + 14;
    // The panel starts below the gap and ends at y, which already includes the 14 px bottom
    // padding.
    g.panel = QRect(item.left() + kSide, item.top() + gap, item.width() - 2 * kSide, y - item.top() - gap);
    return g;
}

QSize ThreatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const int width = rowWidth(option);
    // Rows that edgeHeight answers for take that height; the rest are threats and are measured
    // through geometry.
    if (const std::optional<int> edge = edgeHeight(row, width))
        return QSize(1, *edge);
    const int threat = m_model->threatAt(row);
    // Laid out at the origin, so the panel's bottom edge is the row height. A collapsed row with a
    // one-line sentence and the usual gap of 10 has a panel 141 px high, from 10 to 150, which
    // gives 151.
    const ThreatRowGeometry g = geometry(threat, QRect(0, 0, width, 0));
    return QSize(1, g.panel.bottom() + 1);
}

// The steps in x must match the widths reserved in geometry: 12 px padding, 24 for a leading icon,
// then the text and 2 px before a trailing icon. Tonal buttons have a fill at all times, the
// others only under the mouse.
void ThreatRowDelegate::paintButton(QPainter& p, const QRect& box, const QString& label, const QString& icon,
                                    const QString& trailing, bool tonal, bool enabled, bool hover,
                                    const QColor& color) const {
    const ShieldColors& c = shield();
    p.save();
    // Fades fill, icon and text together; the restore at the end brings the painter's former
    // opacity back.
    p.setOpacity(enabled ? 1.0 : 0.45);
    p.setPen(Qt::NoPen);
    if (tonal) {
        p.setBrush(withAlpha(color, hover && enabled ? 0.26 : 0.16));
        p.drawRoundedRect(QRectF(box), 12, 12);
    } else if (hover && enabled) {
        p.setBrush(c.hover);
        p.drawRoundedRect(QRectF(box), 12, 12);
    }
    int x = box.left() + 12;
    if (!icon.isEmpty()) {
        paintIcon(p, QRectF(x, box.top() + 7, 18, 18), icon, color);
        x += 24;
    }
    p.setFont(m_buttonFont);
    p.setPen(color);
    const int textWidth = QFontMetrics(m_buttonFont).horizontalAdvance(label);
    p.drawText(QRect(x, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (!trailing.isEmpty())
        paintIcon(p, QRectF(x + textWidth + 2, box.top() + 7, 18, 18), trailing, color);
    p.restore();
}

void ThreatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int threat = m_model->threatAt(index.row());
    // The header and the sections are widgets and draw themselves.
    if (threat < 0)
        return;
    const ThreatRow& row = m_model->threat(threat);
    const ThreatRowGeometry g = geometry(threat, option.rect);
    const ShieldColors& c = shield();
    const QColor tone = row.dangerous ? c.danger : c.warning;
    const bool busy = m_model->busy();
    const bool open = m_model->expanded(row.id);
    const auto hovered = [&](RowControl control) {
        return m_hoverThreat == threat && m_hoverControl == control;
    };
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    paintCard(p, g.panel);

    paintTriStateCheck(p, QRectF(g.check), m_model->selected(row.id) ? Qt::Checked : Qt::Unchecked,
                       hovered(RowControl::check));
    // Icon, pill and tone all follow the same dangerous flag, so they can't contradict each other.
    paintIcon(p, QRectF(g.icon), row.dangerous ? u"gpp_bad" : u"gpp_maybe", tone, IconStyle::Filled, 24);

    const QColor text = AppTheme::instance().foreground();
    p.setFont(m_nameFont);
    p.setPen(text);
    p.drawText(g.name, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(m_nameFont).elidedText(row.file, Qt::ElideRight, g.name.width()));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(tone, 0.14));
    p.drawRoundedRect(QRectF(g.pill), 10, 10);
    p.setFont(m_pillFont);
    p.setPen(tone);
    p.drawText(g.pill, Qt::AlignCenter,
               row.dangerous ? QStringLiteral("DANGEROUS") : QStringLiteral("SUSPICIOUS"));

    p.setFont(m_sentenceFont);
    p.setPen(text);
    // The inner save limits the clip to the sentence; without the restore the path, details and
    // buttons would be clipped away too.
    p.save();
    p.setClipRect(g.sentence);
    p.drawText(g.sentence, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row.sentence);
    p.restore();

    p.setFont(m_pathFont);
    p.setPen(c.muted);
    p.drawText(g.path, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(m_pathFont).elidedText(row.path, Qt::ElideRight, g.path.width()));

    if (open) {
        p.setFont(m_detailFont);
        const QFontMetrics metrics(m_detailFont);
        for (int i = 0; i < g.detailLines.size(); ++i) {
            const QRect line = g.detailLines.at(i);
            const QRect label(line.left(), line.top(), kLabelColumn, line.height());
            // Values are elided in the middle, so a long fingerprint keeps both its start and its
            // end.
            const QRect value(line.left() + kLabelColumn, line.top(),
                              std::max(0, line.width() - kLabelColumn), line.height());
            p.setPen(c.muted);
            p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                       metrics.elidedText(row.details.at(i).first, Qt::ElideRight, label.width() - 8));
            p.setPen(text);
            p.drawText(value, Qt::AlignVCenter | Qt::AlignLeft,
                       metrics.elidedText(row.details.at(i).second, Qt::ElideMiddle, value.width()));
        }
    }

    const QColor link = AppTheme::instance().current().textButton;
    paintButton(p, g.fix, kFix, QStringLiteral("auto_fix_high"), {}, true, !busy, hovered(RowControl::fix),
                c.brand);
    paintButton(p, g.ignore, kIgnore, {}, {}, false, !busy, hovered(RowControl::ignore), link);
    paintButton(p, g.safe, kSafe, {}, QStringLiteral("expand_more"), false, !busy, hovered(RowControl::safe),
                link);
    paintButton(p, g.remove, kDelete, {}, {}, false, !busy, hovered(RowControl::remove), link);
    // Drawn as enabled even while busy, in step with ThreatListView::enabled.
    paintButton(p, g.details, open ? kHide : kDetails, {},
                open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), false, true,
                hovered(RowControl::details), link);
    p.restore();
}

// --- View ---

ThreatListView::ThreatListView(ThreatListModel* model, QWidget* parent)
    : FramedListView(model, parent), m_model(model), m_delegate(new ThreatRowDelegate(model, this)) {
    // A view doesn't take ownership of its delegate, which is why the delegate has the view as its
    // parent.
    setItemDelegate(m_delegate);
}

QRect ThreatListView::controlRect(int threat, RowControl control) const {
    const QRect item = visualRect(m_model->index(ThreatListModel::rowOf(threat)));
    if (!item.isValid())
        return {};
    // Worked out anew on each call, so the result follows scrolling, resizing and expansion.
    return m_delegate->geometry(threat, item).rectOf(control);
}

// Gives -1 as the threat whenever no control is hit, even if the point lies on a threat row.
// Callers can therefore test the first member alone and compare whole pairs.
std::pair<int, RowControl> ThreatListView::hit(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    const int threat = index.isValid() ? m_model->threatAt(index.row()) : -1;
    if (threat < 0)
        return {-1, RowControl::none};
    const RowControl control = m_delegate->geometry(threat, visualRect(index)).controlAt(point);
    return {control == RowControl::none ? -1 : threat, control};
}

// Ticking and expanding change only what is shown, so they keep working while busy; the other
// controls wait.
bool ThreatListView::enabled(RowControl control) const {
    return control == RowControl::check || control == RowControl::details || !m_model->busy();
}

void ThreatListView::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? hit(event->position().toPoint())
                                                  : std::pair{-1, RowControl::none};
    // A press on a control, enabled or not, is kept from the base class, so it doesn't also act as
    // a press on the row. Other buttons and empty areas go on as usual.
    if (m_pressed.first < 0)
        FramedListView::mousePressEvent(event);
}

void ThreatListView::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the signal goes out, so a receiver that opens a menu doesn't leave an old
    // press behind.
    const auto pressed = m_pressed;
    m_pressed = {-1, RowControl::none};
    if (pressed.first < 0 || event->button() != Qt::LeftButton) {
        FramedListView::mouseReleaseEvent(event);
        return;
    }
    const auto released = hit(event->position().toPoint());
    // Sliding off cancels: a press on Delete of threat 2 released on Ignore compares unequal and
    // does nothing. The busy flag is read at release, so work that starts while the button is held
    // blocks the action too.
    if (released != pressed || !enabled(released.second))
        return;
    const QRect box = controlRect(released.first, released.second);
    emit controlPressed(released.first, released.second, viewport()->mapToGlobal(box.bottomLeft()));
}

void ThreatListView::mouseMoveEvent(QMouseEvent* event) {
    const auto now = hit(event->position().toPoint());
    if (now != m_hover) {
        // Updates just the control's area plus a 6 px margin, not the whole list.
        const auto repaint = [this](std::pair<int, RowControl> spot) {
            if (spot.first >= 0)
                viewport()->update(controlRect(spot.first, spot.second).adjusted(-6, -6, 6, 6));
        };
        repaint(m_hover);
        // Both areas are marked for update, but painting happens later and finds the new hover
        // state in the delegate. The old spot thus loses its highlight and the new one gains it.
        m_hover = now;
        m_delegate->setHover(now.first, now.second);
        repaint(now);
        viewport()->setCursor(now.first >= 0 && enabled(now.second) ? Qt::PointingHandCursor
                                                                    : Qt::ArrowCursor);
    }
    FramedListView::mouseMoveEvent(event);
}

void ThreatListView::leaveEvent(QEvent* event) {
    if (m_hover.first >= 0)
        viewport()->update(controlRect(m_hover.first, m_hover.second).adjusted(-6, -6, 6, 6));
    // Reset so that coming back to the same control counts as a change and highlights it again.
    m_hover = {-1, RowControl::none};
    m_delegate->setHover(-1, RowControl::none);
    FramedListView::leaveEvent(event);
}

bool ThreatListView::viewportEvent(QEvent* event) {
    // Tooltips are answered here in full and don't reach the base class.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto spot = hit(help->pos());
        if (spot.second == RowControl::safe) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Mark as safe"), viewport());
            return true;
        }
        // The path is not a control, so hit() reports no threat for it and the row must be looked
        // up again.
        const QModelIndex index = indexAt(help->pos());
        const int threat = index.isValid() ? m_model->threatAt(index.row()) : -1;
        if (threat >= 0 && m_delegate->geometry(threat, visualRect(index)).path.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), plainToolTip(m_model->threat(threat).path), viewport());
            return true;
        }
        // Takes down a tip left over from another spot once the mouse rests where there is none.
        QToolTip::hideText();
        return true;
    }
    return FramedListView::viewportEvent(event);
}

} // namespace talvix
