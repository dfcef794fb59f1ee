#pragma once

#include "core/engine/models.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace talvix {

class EngineClient;
class IconView;
class TalvixSwitch;

namespace internet {

class ExtensionSetup;
class Header;

// Web protection on or off, the blocklist and whether the browser extension is connected.
class WebProtectionPanel : public QWidget {
    Q_OBJECT
public:
    WebProtectionPanel(EngineClient* client, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    // Updates in place from the latest status.
    void setWeb(const WebStatus& web, bool extensionActive);
    void setBusy(bool busy);

    Header* header() const { return m_header; }
    TalvixSwitch* toggle() const { return m_switch; }
    QLabel* line() const { return m_line; }
    QLabel* extensionText() const { return m_extensionText; }
    QLabel* extensionHint() const { return m_hint; }
    ExtensionSetup* setup() const { return m_setup; }

private:
    std::function<void(bool)> m_onChanged;
    Header* m_header;
    TalvixSwitch* m_switch;
    QLabel* m_line;
    IconView* m_extensionIcon;
    QLabel* m_extensionText;
    QLabel* m_hint;
    ExtensionSetup* m_setup;
};

} // namespace internet
} // namespace talvix
