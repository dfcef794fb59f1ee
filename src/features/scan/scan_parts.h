#pragma once

// The pieces of the scan page: scan-kind cards, the progress and result panel, drive tiles,
// the threat list, and the texts they show.

#include "core/engine/models.h"
#include "core/engine/protection_state.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace talvix {

class ElidedLabel;
class FlowLayout;
class GlassPanel;
class GradientButton;
class PillProgress;
class SpinnerTicker;
class Spinner;
class StateShield;

namespace scan {

// A number of seconds as a person would say it: "Under a minute", "About 5 min", "About 1 h 30 min".
QString roughDuration(qint64 seconds);
// "Smart Scan", "Full scan", "External drive scan" or "Custom scan".
QString kindLabel(const QString& kind);
// The shield's state and the headline for a record's status.
ProtectionState stateFor(const ScanRecord& record);
QString headlineFor(const ScanRecord& record);
// Minutes and seconds since the start ("75:30"), up to the end or `now`; none when a time does
// not parse.
std::optional<QString> elapsedText(const ScanRecord& record, const QDateTime& now);

// What a running record shows as its time figure: the label and the value.
struct TimeFigure {
    QString label;
    QString value;
};
TimeFigure timeFigure(const ScanRecord& record);

// Keys of an engine drive map.
QString driveText(const QJsonObject& drive, const char* key);
qint64 driveNumber(const QJsonObject& drive, const char* key);
// "SanDisk Ultra (E:)", or the label alone for a drive whose identifier is a path.
QString driveTitle(const QJsonObject& drive);
bool driveUnreadable(const QJsonObject& drive);
// "23 GB used of 57 GB", or empty when the size is not known.
QString driveUsage(const QJsonObject& drive);

// A flat button with an icon and a label in one of three looks; busy shows a spinner in place
// of the icon and takes no clicks. Without an action it is disabled.
class ScanButton : public QWidget {
    Q_OBJECT
public:
    enum class Look { Tonal, Outlined, Text };
    ScanButton(Look look, const QString& label, const QString& icon, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setOnPressed(std::function<void()> onPressed);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    bool active() const { return m_onPressed && !m_busy; }
    // As the user's click does.
    void click();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    Look m_look;
    QString m_label;
    QString m_icon;
    std::function<void()> m_onPressed;
    bool m_busy = false;
    bool m_hover = false;
    SpinnerTicker* m_spinner;
};

// One scan-kind card: icon tile, title, description, an optional extra view and the button.
class ScanType : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 168;
    ScanType(const QString& icon, const QString& title, const QString& description,
             const QString& buttonLabel, QWidget* extra = nullptr, QWidget* parent = nullptr);
    GradientButton* button() const { return m_button; }
    QString title() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    GlassPanel* m_panel;
    QLabel* m_title;
    GradientButton* m_button;
};

// A label above a value, as in "FILES CHECKED / 12,345".
class Figure : public QWidget {
    Q_OBJECT
public:
    explicit Figure(const QString& label, QWidget* parent = nullptr);
    void set(const QString& label, const QString& value, const QColor& color = {});
    QString label() const;
    QString value() const;

private:
    QLabel* m_label;
    QLabel* m_value;
};

// The progress panel while a scan runs and the result panel once it has ended.
class Progress : public QWidget {
    Q_OBJECT
public:
    explicit Progress(QWidget* parent = nullptr);
    // Shows the record; the stop action is given only while it runs, the new-scan action only
    // once it has ended.
    void setRecord(const ScanRecord& record, std::function<void()> onStop, std::function<void()> onNewScan,
                   bool stopping, const QDateTime& now);

    QString kindText() const;
    QString headline() const;
    StateShield* shield() const { return m_shield; }
    // Figures shown now, label to value.
    QList<QPair<QString, QString>> figures() const;
    const Figure* figure(const QString& label) const;
    PillProgress* bar() const { return m_bar; }
    ElidedLabel* currentFile() const { return m_file; }
    ScanButton* stopButton() const { return m_stop; }
    ScanButton* newScanButton() const { return m_newScan; }

private:
    GlassPanel* m_panel;
    StateShield* m_shield;
    QLabel* m_kind;
    QLabel* m_headline;
    Figure* m_files;
    Figure* m_threats;
    Figure* m_time;
    Figure* m_left;
    Figure* m_percent;
    PillProgress* m_bar;
    ElidedLabel* m_file;
    ScanButton* m_stop;
    ScanButton* m_newScan;
};

// The eject button of a drive tile with its own busy state.
class EjectButton : public ScanButton {
    Q_OBJECT
public:
    explicit EjectButton(std::function<QCoro::Task<>()> onEject, QWidget* parent = nullptr);
    void setOnEject(std::function<QCoro::Task<>()> onEject) { m_onEject = std::move(onEject); }

private:
    QCoro::Task<> eject();
    std::function<QCoro::Task<>()> m_onEject;
};

// One external drive: icon tile, title and usage, Eject and Scan.
class DriveTile : public QWidget {
    Q_OBJECT
public:
    DriveTile(QWidget* parent = nullptr);
    // `onScan` none disables the Scan button.
    void setDrive(const QJsonObject& drive, std::function<void()> onScan,
                  std::function<QCoro::Task<>()> onEject);
    const QJsonObject& drive() const { return m_drive; }
    QString title() const;
    QString detail() const;
    GradientButton* scanButton() const { return m_scan; }
    EjectButton* ejectButton() const { return m_eject; }

private:
    QJsonObject m_drive;
    QWidget* m_icon;
    ElidedLabel* m_title;
    QLabel* m_detail;
    EjectButton* m_eject;
    GradientButton* m_scan;
};

// The threats of a record as a list model, for a painted list that stays quick with thousands.
class ThreatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, SentenceRole, VerdictRole, QuarantinedRole };
    using QAbstractListModel::QAbstractListModel;
    // Rows that stay the same are kept; a list that only grew gets its new rows added.
    void setThreats(const QList<Threat>& threats);
    const QList<Threat>& threats() const { return m_threats; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Threat> m_threats;
};

// One threat row: the icon square, name, explanation and path, and the pill.
class ThreatDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ThreatDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The pill's text: "Quarantined" or the verdict.
    static QString pillText(const Threat& threat);
    static bool malicious(const QString& verdict);
    int rowHeight(const Threat& threat, int width) const;
    // The height of row `row` (holding `threat`) at `width`, remembered until the row changes.
    int rowHeightAt(int row, const Threat& threat, int width) const;
    // Rows first..last changed (or all of them, with no range): their heights are measured anew.
    void forgetRows(int first = 0, int last = -1);
    // The width rows are laid out in (the list's viewport).
    void setRowWidth(int width) { m_width = width; }

private:
    // The row's fonts and their metrics, made once per theme.
    struct Fonts {
        QFont name;
        QFont small;
        QFont pill;
        int nameHeight = 0;
        int smallHeight = 0;
        int pillHeight = 0;
    };
    const Fonts& fonts() const;
    int pillWidth(const QString& pill) const;
    int textWidthFor(int rowWidth, const QString& pill) const;
    int sentenceHeight(const QString& sentence, int width) const;

    int m_width = 600;
    mutable std::optional<Fonts> m_fonts;
    mutable QHash<QString, int> m_pillWidths;
    mutable QHash<std::pair<int, QString>, int> m_heights; // width and sentence to wrapped height
    mutable QHash<int, QList<int>> m_rowHeights;           // width to each row's height (-1: unknown)
};

// The threat list, as tall as its rows (the page scrolls, not the list).
class ThreatList : public QListView {
    Q_OBJECT
public:
    explicit ThreatList(QWidget* parent = nullptr);
    ThreatListModel* threats() const { return m_model; }
    void setThreats(const QList<Threat>& threats);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ThreatListModel* m_model;
    ThreatDelegate* m_delegate;
    int m_lastWidth = -1;
};

} // namespace scan
} // namespace talvix
