#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace talvix {

class EnginePoll;
class EntranceFade;
class GlassPanel;
class RecentScans;
class ScanController;

namespace scan {
class DriveTile;
class Progress;
class ScanButton;
class ScanType;
class ThreatList;
} // namespace scan

// Where the user starts a smart, full, custom or drive scan, follows it live, stops it, reads its
// result and threats, and ejects external drives. The scan itself lives in the shell's
// controller, so it goes on when the page is left and shows again when it is opened.
class ScanPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThreeColumnsFrom = 760;
    static constexpr int kCardGap = 14;
    static constexpr int kDrivePollMs = 3000;

    explicit ScanPage(ScanController& scan, QWidget* parent = nullptr);
    ~ScanPage() override;

    // Columns of scan-kind cards for the width of the list.
    static int columnsFor(int width) { return width >= kThreeColumnsFrom ? 3 : 1; }
    // "<id>:<status>", each "null" without a record.
    QString refreshKey() const;

    // Views, for tests.
    QWidget* cards() const { return m_cards; }
    QList<scan::ScanType*> cardViews() const { return m_cardViews; }
    scan::Progress* progress() const { return m_progress; }
    QWidget* drivesSection() const { return m_drivesSection; }
    QList<scan::DriveTile*> driveTiles() const { return m_driveTiles; }
    QLabel* errorLabel() const { return m_error; }
    RecentScans* recentScans() const { return m_recent; }
    GlassPanel* threatsPanel() const { return m_threatsPanel; }
    scan::ThreatList* threatList() const { return m_threatList; }
    QLineEdit* pathInput() const { return m_pathInput; }
    QLabel* pathErrorLabel() const { return m_pathErrorLabel; }
    const std::optional<QString>& pathError() const { return m_pathError; }
    const QList<QJsonObject>& drives() const { return m_drives; }
    QScrollArea* scrollArea() const { return m_scroll; }
    EnginePoll* drivePoll() const { return m_drivePoll; }

    // The custom card's Scan button.
    QCoro::Task<> scanCustom();
    bool checkingPath() const { return m_checkingPath; }
    // Replaces the file system's answer to "does this path exist?" (asked on its own thread).
    void setPathCheckForTests(std::function<bool(const QString&)> check);
    // Reads the drive list; the newest answer is the one shown.
    QCoro::Task<> loadDrives();
    QCoro::Task<> eject(QJsonObject drive);

private:
    void refresh();
    void refreshDrives();
    void restyle();
    void showPathError(std::optional<QString> problem);
    void browse(bool folder);
    QWidget* buildCustomExtra();

    ScanController& m_scan;
    std::optional<QString> m_pathError;
    bool m_checkingPath = false;
    std::function<bool(const QString&)> m_pathCheck;
    QList<QJsonObject> m_drives;
    EnginePoll* m_drivePoll;
    quint64 m_driveSequence = 0;
    quint64 m_drivesApplied = 0;

    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QWidget* m_cards;
    QList<scan::ScanType*> m_cardViews;
    QVBoxLayout* m_progressSlot;
    EntranceFade* m_progressFade = nullptr;
    scan::Progress* m_progress = nullptr;
    QWidget* m_drivesSection;
    QLabel* m_drivesHeading;
    QVBoxLayout* m_driveList;
    QList<scan::DriveTile*> m_driveTiles;
    QLabel* m_error;
    RecentScans* m_recent;
    QWidget* m_recentGap;
    GlassPanel* m_threatsPanel;
    QWidget* m_threatsGap;
    scan::ThreatList* m_threatList;
    QLineEdit* m_pathInput = nullptr;
    QLabel* m_pathErrorLabel = nullptr;
    scan::ScanButton* m_browse = nullptr;
    QPointer<QMenu> m_browseMenu;
};

} // namespace talvix
