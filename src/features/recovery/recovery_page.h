/*
 * Declares the page where a drive is picked and recovery features for it are offered. Its
 * DriveChoice widgets are the choices: each holds a drive record, a selected flag and a tap
 * callback, so a chip needs to know nothing about the page. The page keeps the drive list, the
 * selection and the load flags, and hands them out through read accessors, while choose() and the
 * coroutine load() are the public ways to act on it. loadedDrives() is its one signal.
 */
#pragma once

#include "features/recovery/recovery_answers.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;

namespace talvix {

class DriveCheckCard;
class EarlierVersionsCard;
class EngineClient;
class EnginePoll;
class FileRepairCard;
class FlowLayout;
class RecoverFilesCard;
class StatusController;
class Tween;
class UsbVirusCard;

namespace recovery {

// One drive to choose: its icon, title and second line; the chosen one in the brand gradient.
class DriveChoice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 180;
    DriveChoice(const DriveRecord& record, bool selected, std::function<void()> onTap,
                QWidget* parent = nullptr);
    void setRecord(const DriveRecord& record, bool selected);
    const DriveRecord& record() const { return m_record; }
    bool selected() const { return m_selected; }
    QString title() const;
    QString detail() const;
    void setOnTap(std::function<void()> onTap);
    void tap();
    QSize sizeHint() const override;
    // Equal to the size hint, so a layout doesn't squeeze a chip below the room its content asks
    // for.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DriveRecord m_record;
    bool m_selected;
    double m_shown;
    std::function<void()> m_onTap;
    Tween* m_tween;
};

} // namespace recovery

// Brings back lost files: the drives to choose from and the five recovery cards.
class RecoveryPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;

    explicit RecoveryPage(StatusController& status, QWidget* parent = nullptr);
    ~RecoveryPage() override;

    QScrollArea* scrollArea() const { return m_scroll; }
    // A reference into the page: copy the list if it has to outlive the page or a later change of
    // the drives.
    const QList<recovery::DriveRecord>& drives() const { return m_drives; }
    const std::optional<QString>& selected() const { return m_selected; }
    bool loaded() const { return m_loaded; }
    // The record of the selected drive, or none.
    std::optional<recovery::DriveRecord> drive() const;
    // The list is a copy, but the pointers in it are the page's own chips.
    QList<recovery::DriveChoice*> chips() const { return m_chips; }
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* emptyPanel() const { return m_empty; }
    UsbVirusCard* usb() const { return m_usb; }
    DriveCheckCard* driveCheck() const { return m_driveCheck; }
    RecoverFilesCard* recoverFiles() const { return m_recover; }
    EarlierVersionsCard* versions() const { return m_versions; }
    FileRepairCard* fileRepair() const { return m_fileRepair; }
    bool polling() const;

    void choose(const QString& drive);
    QCoro::Task<> load();

signals:
    void loadedDrives();

private:
    void apply();

    EngineClient* m_client;
    QList<recovery::DriveRecord> m_drives;
    // Kept as text and not as a pointer or index into m_drives, so replacing that list can't leave
    // it dangling.
    std::optional<QString> m_selected;
    // Two levels give three states: the outer one empty means nothing has been handed over, the
    // inner one empty means "no drive" was.
    std::optional<std::optional<recovery::DriveRecord>> m_handedOver;
    bool m_loaded = false;
    bool m_loading = false;
    EnginePoll* m_poll;
    QScrollArea* m_scroll;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QWidget* m_chipBox;
    FlowLayout* m_chipFlow;
    QList<recovery::DriveChoice*> m_chips;
    // The cards start out null, unlike the views above, which have no default here and need a
    // value from the constructor.
    UsbVirusCard* m_usb = nullptr;
    DriveCheckCard* m_driveCheck = nullptr;
    RecoverFilesCard* m_recover = nullptr;
    EarlierVersionsCard* m_versions = nullptr;
    FileRepairCard* m_fileRepair = nullptr;
};

} // namespace talvix
