#pragma once

#include "features/cleanup/junk_answers.h"
#include "features/cleanup/junk_selection.h"
#include "kit/pressable.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace talvix {

class CardButton;
class CountUpLabel;
class ElidedLabel;
class EngineClient;
class EntranceFade;
class FeatureCard;
class IconView;
class SegmentedSwitch;
class TriStateCheck;
class Tween;

namespace cleanup {

class JunkPartsPane;
class JunkScanProgress;
class JunkSummary;
class SizeBar;

// One category of the junk result: its check, icon, name (with the deep badge), note line, size
// bar and, when it lists parts, a chevron; drawn open with a brand wash.
class CategoryRow : public Pressable {
    Q_OBJECT
public:
    static constexpr int kOpenMs = 200;

    CategoryRow(const JunkCategory& category, std::function<void()> onTap, std::function<void()> onCheck,
                QWidget* parent = nullptr);
    const JunkCategory& category() const { return m_category; }
    void setOpen(bool open);
    bool open() const { return m_open; }
    // The check, the note and the size bar after a change of ticks or colours.
    void sync(const JunkSelection& selection, const QColor& colour, qint64 largest);
    TriStateCheck* check() const { return m_check; }
    QString noteText() const;
    SizeBar* sizeBar() const { return m_bar; }
    bool hasBadge() const { return m_badge != nullptr; }
    QLabel* badge() const { return m_badge; }
    ElidedLabel* nameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    JunkCategory m_category;
    bool m_open = false;
    double m_openShown = 0;
    Tween* m_openTween;
    TriStateCheck* m_check;
    ElidedLabel* m_name;
    QLabel* m_badge = nullptr;
    CountUpLabel* m_size;
    QLabel* m_note;
    SizeBar* m_bar;
};

// The junk cleaner: a quick or deep measure of the junk on the computer, by category, largest
// first; whole categories or single parts to choose; the clean in the progress dialog, then a
// fresh list. It never scans by itself.
class JunkCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWide = 720;
    static constexpr int kBandHeight = 520;
    static constexpr int kListWidth = 300;
    static constexpr int kNarrowPaneHeight = 320;
    static constexpr int kCleanCountMs = 650;
    static constexpr int kRetries = 3;

    explicit JunkCard(EngineClient* client, QWidget* parent = nullptr);
    ~JunkCard() override;

    QCoro::Task<> load(bool afterClean = false);
    QCoro::Task<> clean();

    const std::optional<QList<JunkCategory>>& categories() const { return m_categories; }
    const JunkSelection& selection() const { return m_selection; }
    QString mode() const { return m_mode; }
    bool scanning() const { return m_scanRuns > 0; }
    bool cleaning() const { return m_cleaning; }
    bool refreshing() const { return m_refreshRuns > 0; }
    qint64 freedBytes() const { return m_freedBytes; }
    std::optional<QString> openKey() const { return m_openKey; }
    qint64 foundTotal() const;
    qint64 selectedTotal() const;
    bool wide() const { return m_wide; }

    FeatureCard* card() const { return m_card; }
    SegmentedSwitch* modePicker() const { return m_modePicker; }
    CardButton* firstScanButton() const { return m_firstScan; }
    CardButton* rescanButton() const { return m_rescan; }
    CardButton* cleanButton() const { return m_cleanButton; }
    JunkScanProgress* progressView() const { return m_progress; }
    JunkSummary* summary() const { return m_summary; }
    QList<CategoryRow*> rows() const { return m_rows; }
    CategoryRow* row(const QString& key) const;
    // The parts pane on screen now (none in the narrow layout while no open category lists parts).
    JunkPartsPane* partsPane() const;
    QScrollArea* categoryList() const { return m_listScroll; }

    // The user's actions, as the card's controls run them.
    void setMode(const QString& mode);
    void toggleCategory(const QString& key);
    void togglePart(const QString& key, const QString& id);
    void selectAll(const QString& key);
    void selectNone(const QString& key);
    void tapRow(const QString& key);
    void pick(const QString& key);

signals:
    // A scan or clean ended and the card shows its outcome.
    void settled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const JunkCategory* category(const QString& key) const;
    QColor colourOf(const QString& key) const;
    qint64 largest() const;
    void refresh();
    void refreshTicks();
    void rebuildResult();
    void placeResult();
    void syncOpen();
    void syncProgress();

    EngineClient* m_client;
    std::optional<QList<JunkCategory>> m_categories;
    JunkSelection m_selection;
    std::optional<QString> m_openKey;
    QString m_mode = QStringLiteral("quick");
    int m_scanRuns = 0;
    int m_refreshRuns = 0;
    bool m_cleaning = false;
    bool m_focusToRescan = false; // the first scan was started from the keyboard focus
    qint64 m_freedBytes = 0;
    int m_scansStarted = 0;
    int m_newestApplied = 0;
    bool m_wide = true;
    int m_listMade = 0;   // lists made so far
    int m_wideShows = -1; // the list whose category the wide pane shows
    int m_narrowShows = -1;

    FeatureCard* m_card;
    SegmentedSwitch* m_modePicker;
    CardButton* m_firstScan;
    CardButton* m_rescan;
    CardButton* m_cleanButton;
    CountUpLabel* m_cleanCount;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    JunkScanProgress* m_progress = nullptr;
    QWidget* m_result;
    JunkSummary* m_summary;
    QWidget* m_band;
    QScrollArea* m_listScroll;
    QVBoxLayout* m_listLayout;
    JunkPartsPane* m_widePane;
    QWidget* m_narrow;
    QVBoxLayout* m_narrowLayout;
    QWidget* m_narrowBox;
    JunkPartsPane* m_narrowPane;
    QList<CategoryRow*> m_rows;
    QList<EntranceFade*> m_rowFades;
};

} // namespace cleanup
} // namespace talvix
