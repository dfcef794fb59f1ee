/*
 * Paints the devices found in a home network as rows and reports presses on their buttons. The
 * model holds the devices and the keys of the unfolded issues; the delegate turns a device into
 * rectangles, and painting, row heights and hit testing all read that same geometry. The view
 * stays as tall as its rows together and tells the delegate its width. A change of devices, fold
 * state or width must drop the kept geometry and pictures before the height is fitted again. A
 * fold press leaves as a signal, and the row unfolds when setOpen() gets a new set.
 */
#include "features/smarthome/device_list.h"

#include "features/smarthome/smarthome_texts.h"
#include "kit/app_theme.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace talvix::smarthome {

namespace {

constexpr int kTile = 40;
constexpr int kTextLeft = 54;
constexpr int kPad = 12;
constexpr int kIcon = 18;
// Left edge of an issue's sentence inside its box: 12 padding, 18 icon and 8 gap give 38. The step
// badges and the closing line start at the same edge.
constexpr int kIssueText = kPad + kIcon + 8;
constexpr int kBadge = 20;
constexpr int kButtonHeight = 30;
constexpr int kBoxGap = 8;

const QString kDoneLine = QStringLiteral("When you're done, choose Scan now to check it's closed.");

QString issueSentence(const DeviceIssue& issue) {
    return issue.service + QStringLiteral(" is open: ") + issue.why + QLatin1Char('.');
}

// Ten pixels of padding on each side, the icon and a 6 pixel gap: a text 70 wide gives 70 + 18 + 6
// + 20 = 114. paintRow() places the icon and text of a button by the same numbers, so both must
// change together.
int buttonWidth(int textAdvance) {
    return textAdvance + kIcon + 6 + 20;
}

// Copies a picture in bands of at most 64 pixel rows: Qt's raster engine hands a copy of more
// rows out to its thread pool and waits for it, which on a busy machine costs a frame of its own.
void drawInBands(QPainter& p, QPoint at, const QImage& picture) {
    // The source is counted in device pixels and the target in logical ones, hence the division by
    // dpr. A picture of 150 rows goes out in bands of 64, 64 and 22; at a ratio of 2 the second
    // band starts 32 logical pixels down.
    const int rows = picture.height();
    const double dpr = picture.devicePixelRatio();
    constexpr int kBand = 64;
    for (int y = 0; y < rows; y += kBand) {
        const int h = std::min(kBand, rows - y);
        p.drawImage(QRectF(at.x(), at.y() + y / dpr, picture.width() / dpr, h / dpr), picture,
                    QRectF(0, y, picture.width(), h));
    }
}

QString chipText() {
    return QStringLiteral("NEW");
}

} // namespace

QString deviceIcon(const QString& kind) {
    static const QHash<QString, QString> icons = {
        {QStringLiteral("router"), QStringLiteral("router")},
        {QStringLiteral("phone"), QStringLiteral("smartphone")},
        {QStringLiteral("tv"), QStringLiteral("tv")},
        {QStringLiteral("camera"), QStringLiteral("videocam")},
        {QStringLiteral("printer"), QStringLiteral("print")},
        {QStringLiteral("smart device"), QStringLiteral("lightbulb")},
        {QStringLiteral("computer"), QStringLiteral("laptop")},
    };
    return icons.value(kind, QStringLiteral("devices"));
}

// --- Model -----------------------------------------------------------------------------------

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_devices.size())
        return {};
    const HomeDevice& d = m_devices.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return d.name;
    if (role == Qt::ToolTipRole)
        return d.ip;
    return {};
}

void DeviceListModel::setDevices(const QList<HomeDevice>& devices) {
    if (devices == m_devices)
        return;
    beginResetModel();
    m_devices = devices;
    endResetModel();
}

// The set is kept apart from the devices, so an issue stays unfolded when setDevices() brings a
// new list with the same key.
void DeviceListModel::setOpen(const QSet<QString>& open) {
    if (open == m_open)
        return;
    m_open = open;
    // Reports all rows as changed, since a key does not say which row it belongs to. An empty list
    // has no first or last row to name.
    if (!m_devices.isEmpty())
        emit dataChanged(index(0), index(int(m_devices.size()) - 1));
}

// --- Delegate --------------------------------------------------------------------------------

DeviceRowDelegate::DeviceRowDelegate(const DeviceListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_name(pixelFont(14.5, QFont::Bold)),
      m_small(pixelFont(12, QFont::Normal)), m_body(pixelFont(13, QFont::Medium)),
      m_button(pixelFont(13, QFont::DemiBold)), m_chip(pixelFont(10.5, QFont::Black)) {
    m_chip.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &DeviceRowDelegate::forgetPictures);
}

QString DeviceRowDelegate::foldText(bool open) {
    return open ? QStringLiteral("Hide steps") : QStringLiteral("How to fix");
}

// Also decides whether there is a settings button: for an empty text geometry() leaves the
// rectangle empty, and an empty rectangle is neither painted nor hit.
QString DeviceRowDelegate::settingsText(const HomeDevice& device, const DeviceIssue& issue) {
    if (!issue.adminUrl || !adminLinkAllowed(*issue.adminUrl))
        return {};
    return device.router ? QStringLiteral("Open router settings") : QStringLiteral("Open its settings");
}

// Lays a row out from top to bottom, with y as the running edge and iy as the offset inside a box.
// At width 400 the text column is 400 - 54 = 346 wide and a sentence gets 346 - 38 - 12 = 296. One
// folded issue whose sentence fits in 18 pixels makes a box of 12 + 18 + 8 + 30 + 8 = 76 and a row
// height of 44 + 76 = 120.
DeviceRowGeometry DeviceRowDelegate::geometry(const HomeDevice& device, int width, QPoint origin) const {
    DeviceRowGeometry g;
    const int x0 = origin.x();
    const int y0 = origin.y();
    g.tile = QRect(x0, y0, kTile, kTile);
    const int textWidth = std::max(40, width - kTextLeft);
    int chipWidth = 0;
    if (device.isNew)
        chipWidth = cachedAdvance(m_chip, u'c', chipText()) + 16 + 8;
    // The chip keeps its full width and the name gives way, down to 20 pixels; paintRow() elides
    // what does not fit. The 2 extra pixels are slack, so a name that fits is not elided over a
    // rounding difference.
    const int nameWidth = std::min(nameAdvance(device.name) + 2, std::max(20, textWidth - chipWidth));
    g.name = QRect(x0 + kTextLeft, y0, nameWidth, 20);
    if (device.isNew)
        g.chip = QRect(g.name.right() + 9, y0 + 1, chipWidth - 8, 18);
    g.ip = QRect(x0 + kTextLeft, y0 + 22, textWidth, 16);
    int y = y0 + 44;
    const int boxWidth = textWidth;
    for (const DeviceIssue& issue : device.issues) {
        IssueBoxGeometry b;
        const int bx = x0 + kTextLeft;
        int iy = kPad;
        const int sentenceWidth = boxWidth - kIssueText - kPad;
        const int th = wrappedHeight(m_body, issueSentence(issue), sentenceWidth);
        b.icon = QRect(bx + kPad, y + iy, kIcon, kIcon);
        b.text = QRect(bx + kIssueText, y + iy, sentenceWidth, th);
        iy += std::max(kIcon, th) + 8;
        // A folded issue skips this and keeps an empty step list and doneLine, which is how
        // paintRow() knows not to draw them.
        if (m_model->isOpen(device.issueKey(issue))) {
            const int stepWidth = boxWidth - kIssueText - kBadge - 8 - kPad;
            for (const QString& step : issue.fix) {
                const int sh = std::max(kBadge, wrappedHeight(m_body, step, stepWidth));
                b.steps << QRect(bx + kIssueText + kBadge + 8, y + iy, stepWidth, sh);
                iy += sh + 6;
            }
            const int dh = wrappedHeight(m_small, kDoneLine, sentenceWidth);
            b.doneLine = QRect(bx + kIssueText, y + iy, sentenceWidth, dh);
            iy += dh + 8;
        }
        // Moved left by the button's inner padding of 10, so its icon lines up with the sentence
        // above. The width comes from the unfolded text in both states, so folding does not shift
        // the settings button sideways.
        b.fold = QRect(bx + kIssueText - 10, y + iy,
                       buttonWidth(cachedAdvance(m_button, u'b', foldText(true))), kButtonHeight);
        const QString settings = settingsText(device, issue);
        if (!settings.isEmpty())
            b.settings = QRect(b.fold.right() + 9, y + iy,
                               buttonWidth(cachedAdvance(m_button, u'b', settings)), kButtonHeight);
        iy += kButtonHeight + 8;
        b.box = QRect(bx, y, boxWidth, iy);
        g.issues << b;
        y += iy + kBoxGap;
    }
    // The loop leaves a gap after the last box, which is taken off here. Without issues y - y0 is
    // 44, and 44 - 4 gives exactly the tile's 40.
    g.height = std::max(kTile, y - y0 - (device.issues.isEmpty() ? 4 : kBoxGap));
    return g;
}

// Many devices share the same services and so the same sentences: each is measured once per
// width, also when a scroll bar coming or going narrows the list and every row is measured again.
int DeviceRowDelegate::wrappedHeight(const QFont& font, const QString& text, int width) const {
    // Reached by very narrow lists: a text column at its minimum of 40 leaves a sentence 40 - 38 -
    // 12 = -10 pixels. The height of one line stands in.
    if (width <= 0)
        return QFontMetrics(font).height();
    // The font is told by its address, so callers must pass m_body or m_small itself and not a
    // copy. These keys begin with a number and those of cachedAdvance() with a letter, which keeps
    // heights and widths apart in the shared hash.
    const QString key = QString::number(width) + (&font == &m_body ? u'b' : u's') + text;
    auto it = m_heights.constFind(key);
    if (it != m_heights.constEnd())
        return *it;
    if (m_heights.size() > 4096)
        m_heights.clear();
    const int h =
        QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
    m_heights.insert(key, h);
    return h;
}

int DeviceRowDelegate::nameAdvance(const QString& name) const {
    return cachedAdvance(m_name, u'n', name);
}

// Every row measures the same button texts: a list measured again for a new width (a scroll bar
// came) must not shape them once per row.
int DeviceRowDelegate::cachedAdvance(const QFont& font, QChar tag, const QString& text) const {
    // The tag stands for the font: another font needs a tag of its own, or it would read widths
    // measured for a different one.
    const QString key = tag + text;
    auto it = m_heights.constFind(key);
    if (it != m_heights.constEnd())
        return *it;
    if (m_heights.size() > 4096)
        m_heights.clear();
    return *m_heights.insert(key, QFontMetrics(font).horizontalAdvance(text));
}

// The reference points into the hash: measuring another row or dropping the rows can invalidate
// it, so it must not be held across either.
const DeviceRowGeometry& DeviceRowDelegate::rowGeometry(int row) const {
    auto it = m_rows.find(row);
    if (it == m_rows.end())
        it = m_rows.insert(row, geometry(m_model->device(row), m_width));
    return *it;
}

// Pictures go together with the geometry they were painted from. Measured texts stay, since their
// keys already hold what they depend on.
void DeviceRowDelegate::forgetRows() {
    m_rows.clear();
    m_pictures.clear();
}

void DeviceRowDelegate::setRowWidth(int width) {
    if (width == m_width)
        return;
    m_width = width;
    m_rows.clear();
    m_pictures.clear();
}

QSize DeviceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    (void)option;
    // The gap belongs to the item, below its painted part, so a point in it still finds the row
    // above but meets no control.
    return QSize(m_width, rowGeometry(index.row()).height + kRowGap);
}

// The highlight is part of a row's picture, so the row losing it and the row getting it are both
// dropped, the old one before m_hoverRow is overwritten. A row of -1 matches no picture. The
// caller has to repaint the viewport.
void DeviceRowDelegate::setHover(int row, int issue, IssueControl control) {
    m_pictures.remove(m_hoverRow);
    m_pictures.remove(row);
    m_hoverRow = row;
    m_hoverIssue = issue;
    m_hoverControl = control;
}

// A row is drawn once into a picture and then only copied: scrolling shows the same rows again
// and again, and their wrapped text, icons and large rounded boxes cost far more than a copy.
void DeviceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int row = index.row();
    const double dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    if (const QImage* kept = m_pictures.object(row); kept && kept->devicePixelRatio() == dpr) {
        drawInBands(*painter, option.rect.topLeft(), *kept);
        return;
    }
    const DeviceRowGeometry& g = rowGeometry(row);
    QImage picture((QSizeF(m_width, std::max(1, g.height)) * dpr).toSize(),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    paintRow(p, row);
    p.end();
    // Drawn from the local picture before the insert, because the cache owns what it gets and
    // deletes it at once if it costs more than the limit. A row of 800 x 120 pixels costs 800 *
    // 120 * 4 / 1024 = 375, so the limit of 24576 holds 65 of them.
    drawInBands(*painter, option.rect.topLeft(), picture);
    // Cost in KiB: the cache keeps a few dozen rows of a wide list.
    m_pictures.insert(row, new QImage(picture), std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
}

void DeviceRowDelegate::forgetPictures() {
    m_pictures.clear();
    m_patches.clear();
}

// A filled rounded box, drawn once per size and colour: the issue boxes of a list mostly share
// their sizes, and a large smoothed fill costs the painter many times a copy.
QImage DeviceRowDelegate::roundedPatch(QSize size, double radius, const QColor& colour, double dpr) const {
    // Whatever shapes the patch must be in the key, alpha and pixel ratio included, or one box
    // would be drawn with another's look.
    const QString key = QStringLiteral("%1x%2 %3 %4 %5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(colour.name(QColor::HexArgb))
                            .arg(dpr);
    auto it = m_patches.constFind(key);
    if (it != m_patches.constEnd())
        return *it;
    if (m_patches.size() > 256)
        m_patches.clear();
    QImage patch((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    patch.setDevicePixelRatio(dpr);
    patch.fill(Qt::transparent);
    QPainter p(&patch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.end();
    m_patches.insert(key, patch);
    return patch;
}

// Paints from the origin of the row's own picture, not at its place in the list. Issues and boxes
// are matched by index, which holds as long as the geometry is dropped whenever the devices
// change.
void DeviceRowDelegate::paintRow(QPainter& p, int row) const {
    const HomeDevice& d = m_model->device(row);
    const DeviceRowGeometry& g = rowGeometry(row);
    const ShieldColors& c = shield();
    const QColor ink = AppTheme::instance().foreground();
    p.setRenderHint(QPainter::Antialiasing);
    const bool risky = !d.issues.isEmpty();
    p.drawImage(g.tile.topLeft(),
                roundedPatch(g.tile.size(), 12, withAlpha(risky ? c.warning : c.brand, 0.16),
                             p.device()->devicePixelRatio()));
    paintIcon(p, QRectF(g.tile), deviceIcon(d.kind), risky ? c.warning : c.accent, IconStyle::Outlined, 22);

    p.setFont(m_name);
    p.setPen(ink);
    p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(m_name).elidedText(d.name, Qt::ElideRight, g.name.width()));
    if (!g.chip.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.accent, 0.15));
        p.drawRoundedRect(QRectF(g.chip), 9, 9);
        p.setFont(m_chip);
        p.setPen(c.accent);
        p.drawText(g.chip, Qt::AlignCenter, chipText());
    }
    p.setFont(m_small);
    p.setPen(c.muted);
    p.drawText(g.ip, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(m_small).elidedText(d.ip, Qt::ElideRight, g.ip.width()));

    for (int i = 0; i < d.issues.size(); ++i) {
        const DeviceIssue& issue = d.issues[i];
        const IssueBoxGeometry& b = g.issues[i];
        p.drawImage(b.box.topLeft(), roundedPatch(b.box.size(), 12, withAlpha(c.warning, 0.08),
                                                  p.device()->devicePixelRatio()));
        paintIcon(p, QRectF(b.icon), u"warning", c.warning, IconStyle::Outlined, kIcon);
        p.setFont(m_body);
        p.setPen(c.warning);
        p.drawText(b.text, Qt::TextWordWrap, issueSentence(issue));
        for (int s = 0; s < b.steps.size(); ++s) {
            const QRect& step = b.steps[s];
            const QRectF badge(step.left() - kBadge - 8, step.top(), kBadge, kBadge);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.warning, 0.2));
            p.drawEllipse(badge);
            p.setFont(m_small);
            p.setPen(c.warning);
            p.drawText(badge, Qt::AlignCenter, QString::number(s + 1));
            p.setFont(m_body);
            p.setPen(ink);
            p.drawText(step, Qt::TextWordWrap, issue.fix.value(s));
        }
        if (!b.doneLine.isEmpty()) {
            p.setFont(m_small);
            p.setPen(c.muted);
            p.drawText(b.doneLine, Qt::TextWordWrap, kDoneLine);
        }
        const auto button = [&](const QRect& r, const QString& text, QStringView icon, IssueControl control) {
            if (r.isEmpty())
                return;
            if (m_hoverRow == row && m_hoverIssue == i && m_hoverControl == control) {
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(c.accent, 0.12));
                p.drawRoundedRect(QRectF(r), 10, 10);
            }
            paintIcon(p, QRectF(r.left() + 10, r.center().y() - kIcon / 2.0, kIcon, kIcon), icon, c.accent,
                      IconStyle::Outlined, kIcon);
            p.setFont(m_button);
            p.setPen(c.accent);
            p.drawText(QRect(r.left() + 10 + kIcon + 6, r.top(), r.width() - kIcon - 16, r.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        const bool open = m_model->isOpen(d.issueKey(issue));
        button(b.fold, foldText(open), open ? u"unfold_less" : u"build", IssueControl::fold);
        button(b.settings, settingsText(d, issue), u"open_in_new", IssueControl::settings);
    }
}

// --- View ------------------------------------------------------------------------------------

DeviceListView::DeviceListView(DeviceListModel* model, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(new DeviceRowDelegate(model, this)) {
    setObjectName(QStringLiteral("deviceList"));
    setModel(model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a mouse button is held, and hovering would
    // highlight nothing.
    setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSeeThrough(this);
    // fitHeight() returns early for a width it has already fitted; -1 makes it measure again
    // although the width is the same.
    const auto refit = [this] {
        m_delegate->forgetRows();
        m_fittedWidth = -1;
        fitHeight();
    };
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    // Unfolding changes row heights, so the items need a new layout besides the new fit.
    connect(model, &QAbstractItemModel::dataChanged, this, [this, refit] {
        scheduleDelayedItemsLayout();
        refit();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, viewport(), qOverload<>(&QWidget::update));
}

// Counts the gap below the last row too: two devices without issues give 2 * (40 + 12) = 104. Rows
// without kept geometry are measured here, also those out of view.
int DeviceListView::contentHeight() const {
    int total = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        total += m_delegate->rowGeometry(row).height + DeviceRowDelegate::kRowGap;
    return total;
}

void DeviceListView::fitHeight() {
    if (m_fittedWidth == width())
        return;
    // Noted before the height changes, because setFixedHeight() can send a resize event that leads
    // back here; with the same width the nested call then returns at once.
    m_fittedWidth = width();
    if (m_delegate->rowWidth() != width()) {
        m_delegate->setRowWidth(width());
        scheduleDelayedItemsLayout();
    }
    const int h = contentHeight();
    if (h != height()) {
        setFixedHeight(h);
        updateGeometry();
    }
}

QSize DeviceListView::sizeHint() const {
    return QSize(QListView::sizeHint().width(), contentHeight());
}

QSize DeviceListView::minimumSizeHint() const {
    return QSize(0, 0);
}

void DeviceListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitHeight();
}

// The item's place turns row coordinates into viewport ones, which are then mapped to the view.
// Below a first row that takes 52 with its gap, a fold button at 82, 82 in the second row lands at
// 82, 134 of the viewport.
QRect DeviceListView::controlRect(int row, int issue, IssueControl control) const {
    const QRect item = visualRect(m_model->index(row));
    if (!item.isValid() || row < 0 || row >= m_model->rowCount())
        return {};
    const DeviceRowGeometry& g = m_delegate->rowGeometry(row);
    if (issue < 0 || issue >= g.issues.size())
        return {};
    const QRect r = control == IssueControl::fold ? g.issues[issue].fold : g.issues[issue].settings;
    return r.isEmpty() ? QRect() : QRect(viewport()->mapTo(this, r.topLeft() + item.topLeft()), r.size());
}

// The reverse of controlRect(): takes the row's position off the point and tests the buttons of
// each box. A point on a row but on no control keeps the row, with issue -1.
DeviceListView::Hit DeviceListView::hit(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const QPoint inRow = point - visualRect(index).topLeft();
    const DeviceRowGeometry& g = m_delegate->rowGeometry(index.row());
    for (int i = 0; i < g.issues.size(); ++i) {
        if (g.issues[i].fold.contains(inRow))
            return {index.row(), i, IssueControl::fold};
        if (g.issues[i].settings.contains(inRow))
            return {index.row(), i, IssueControl::settings};
    }
    return {index.row(), -1, IssueControl::none};
}

void DeviceListView::mouseMoveEvent(QMouseEvent* event) {
    const Hit now = hit(event->position().toPoint());
    if (!(now == m_hover)) {
        m_hover = now;
        m_delegate->setHover(now.row, now.issue, now.control);
        viewport()->setCursor(now.control == IssueControl::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
        viewport()->update();
    }
}

// Pressing another button clears the remembered hit, so it cannot complete a click begun with the
// left one.
void DeviceListView::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? hit(event->position().toPoint()) : Hit{};
}

// A click counts when press and release meet the same row, issue and control; sliding off before
// letting go cancels it.
void DeviceListView::mouseReleaseEvent(QMouseEvent* event) {
    const Hit released = hit(event->position().toPoint());
    const Hit pressed = m_pressed;
    m_pressed = {};
    if (event->button() != Qt::LeftButton || !(released == pressed) || released.control == IssueControl::none)
        return;
    // The release was matched against the current rows, so its row and issue are valid indexes
    // even if the list changed since the press.
    const HomeDevice& d = m_model->device(released.row);
    const DeviceIssue& issue = d.issues.at(released.issue);
    if (released.control == IssueControl::fold)
        emit foldPressed(d.issueKey(issue));
    else if (issue.adminUrl && adminLinkAllowed(*issue.adminUrl))
        emit settingsPressed(*issue.adminUrl);
}

void DeviceListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    // Both records of the hover are cleared together: if m_hover kept the old control, coming back
    // to it would look like no change and bring no highlight.
    m_hover = {};
    m_delegate->setHover(-1, -1, IssueControl::none);
    viewport()->update();
}

// The list never scrolls by itself: the wheel scrolls the page around it.
void DeviceListView::wheelEvent(QWheelEvent* event) {
    // An ignored event is passed on to the parent widget.
    event->ignore();
}

} // namespace talvix::smarthome
