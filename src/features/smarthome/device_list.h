#pragma once

// The devices of one scan, as painted rows (a home network can hold hundreds): each device with
// its icon tile, name, address and one box per risky service open on it, whose fix steps fold
// out, with a link to the device's settings where that link is safe to open.

#include "features/smarthome/smarthome_answers.h"

#include <QAbstractListModel>
#include <QCache>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QListView>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

namespace talvix::smarthome {

// The icon of a device "kind".
QString deviceIcon(const QString& kind);

class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Replaces the rows only when the devices differ.
    void setDevices(const QList<HomeDevice>& devices);
    const QList<HomeDevice>& devices() const { return m_devices; }
    const HomeDevice& device(int row) const { return m_devices.at(row); }
    // The unfolded issues, by "ip:port".
    void setOpen(const QSet<QString>& open);
    bool isOpen(const QString& key) const { return m_open.contains(key); }

private:
    QList<HomeDevice> m_devices;
    QSet<QString> m_open;
};

// What a row's issue box can be pressed on.
enum class IssueControl { none, fold, settings };

struct IssueBoxGeometry {
    QRect box;
    QRect icon;
    QRect text;
    QList<QRect> steps; // the text of each step; its badge lies left of it
    QRect doneLine;     // empty while folded
    QRect fold;
    QRect settings; // empty without a safe link
};

struct DeviceRowGeometry {
    QRect tile;
    QRect name;
    QRect chip; // empty unless "new"
    QRect ip;
    QList<IssueBoxGeometry> issues;
    int height = 0;
};

class DeviceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowGap = 12;

    explicit DeviceRowDelegate(const DeviceListModel* model, QObject* parent = nullptr);
    DeviceRowGeometry geometry(const HomeDevice& device, int width, QPoint origin = {}) const;
    // A row's geometry at the row width with its top-left at 0, 0; measured once and kept until
    // the rows, the fold state or the width change.
    const DeviceRowGeometry& rowGeometry(int row) const;
    void forgetRows();
    // Drops the rows' pictures (the theme changed).
    void forgetPictures();
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setHover(int row, int issue, IssueControl control);
    // The width rows are laid out for (the view's).
    void setRowWidth(int width);
    int rowWidth() const { return m_width; }

    // The fold button's text and the settings button's text ("" without a safe link).
    static QString foldText(bool open);
    static QString settingsText(const HomeDevice& device, const DeviceIssue& issue);

private:
    const DeviceListModel* m_model;
    QFont m_name;
    QFont m_small;
    QFont m_body;
    QFont m_button;
    QFont m_chip;
    int m_width = 400;
    int m_hoverRow = -1;
    int m_hoverIssue = -1;
    IssueControl m_hoverControl = IssueControl::none;
    // Wrapped text is costly to measure: a scroll step must not measure every row again.
    mutable QHash<int, DeviceRowGeometry> m_rows;
    mutable QHash<QString, int> m_heights; // wrapped text heights by width, font and text; names' widths
    mutable QCache<int, QImage> m_pictures{24 * 1024}; // the rows as drawn, by row; cost in KiB
    mutable QHash<QString, QImage> m_patches;          // filled rounded boxes by size and colour
    void paintRow(QPainter& p, int row) const;
    QImage roundedPatch(QSize size, double radius, const QColor& colour, double dpr) const;
    int nameAdvance(const QString& name) const;
    int cachedAdvance(const QFont& font, QChar tag, const QString& text) const;
    int wrappedHeight(const QFont& font, const QString& text, int width) const;
};

// The list at its full height inside the page's scroll area: only the rows in view are painted.
class DeviceListView : public QListView {
    Q_OBJECT
public:
    explicit DeviceListView(DeviceListModel* model, QWidget* parent = nullptr);
    DeviceListModel* deviceModel() const { return m_model; }
    DeviceRowDelegate* rowDelegate() const { return m_delegate; }
    // A control of an issue box in the view's coordinates (empty when there is none).
    QRect controlRect(int row, int issue, IssueControl control) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int contentHeight() const;

signals:
    void foldPressed(const QString& key);
    void settingsPressed(const QString& link);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Hit {
        int row = -1;
        int issue = -1;
        IssueControl control = IssueControl::none;
        bool operator==(const Hit&) const = default;
    };
    Hit hit(const QPoint& point) const;
    void fitHeight();

    DeviceListModel* m_model;
    DeviceRowDelegate* m_delegate;
    Hit m_pressed;
    Hit m_hover;
    int m_fittedWidth = -1;
};

} // namespace talvix::smarthome
