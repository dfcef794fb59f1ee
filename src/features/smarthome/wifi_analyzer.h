#pragma once

// The Wi-Fi analyser card of the smart-home page: the engine's checks, the adapter and its link
// speeds, the channel to use, how crowded the user's channel is, the spectrum chart and the
// networks in range. The overlap of networks is worked out here; everything measured comes from
// the engine.

#include "features/smarthome/smarthome_answers.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace talvix {

class CardButton;
class EngineClient;
class FeatureCard;
class SegmentedSwitch;

namespace smarthome {

class WifiSpectrumChart;

enum class AnalyzerKind { location, full, unavailable };
AnalyzerKind analyzerKind(const WifiAnswer& wifi);

// One network of the list: its level icon, name and a line of band, channel and level.
class AnalyzerNetworkRow : public QWidget {
    Q_OBJECT
public:
    AnalyzerNetworkRow(const SpectrumEntry& network, bool mine, const std::optional<QString>& quality,
                       QWidget* parent = nullptr);
    QString iconName() const { return m_icon; }

private:
    QString m_icon;
};

class WifiAnalyzer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 760;
    static constexpr int kListMost = 12;

    WifiAnalyzer(EngineClient* engine, std::function<void()> onRescan, QWidget* parent = nullptr);
    ~WifiAnalyzer() override;

    void setWifi(const WifiAnswer& wifi);
    void setBusy(bool busy);
    // The band selector's choice; it stays across new answers.
    void chooseBand(const QString& band);

    AnalyzerKind kind() const { return m_kind; }
    FeatureCard* card() const { return m_card; }
    std::optional<QString> chosenBand() const { return m_chosenBand; }
    QString bandShown() const;
    QStringList bandsOffered() const { return m_bands; }
    SegmentedSwitch* bandSwitch() const { return m_bandSwitch; }
    QString verdict() const;
    WifiSpectrumChart* chart() const { return m_chart; }
    QWidget* chartPanel() const { return m_chartPanel; }
    QWidget* networkList() const { return m_list; }
    bool sideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildCard();
    void refreshFull();
    void refreshChartPanel();
    void refreshList();
    void arrange();
    QWidget* buildFullBody();

    QPointer<EngineClient> m_engine;
    std::function<void()> m_onRescan;
    WifiAnswer m_wifi;
    bool m_hasWifi = false;
    bool m_busy = false;
    std::optional<QString> m_chosenBand;
    AnalyzerKind m_kind = AnalyzerKind::unavailable;
    bool m_built = false;
    QStringList m_bands;
    bool m_sideBySide = false;

    QVBoxLayout* m_outer;
    FeatureCard* m_card = nullptr;
    CardButton* m_rescan = nullptr;
    QVBoxLayout* m_checks = nullptr;
    QList<WifiCheck> m_checksShown;
    QLabel* m_adapterName = nullptr;
    QLabel* m_adapterLine = nullptr;
    QBoxLayout* m_split = nullptr;
    QWidget* m_chartPanel = nullptr;
    QWidget* m_bandSlot = nullptr;
    SegmentedSwitch* m_bandSwitch = nullptr;
    QLabel* m_verdict = nullptr;
    QLabel* m_explain = nullptr;
    WifiSpectrumChart* m_chart = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listRows = nullptr;
    QList<SpectrumEntry> m_listShown;
    std::optional<QString> m_listQuality;
    bool m_listBuilt = false;
};

} // namespace smarthome
} // namespace talvix
