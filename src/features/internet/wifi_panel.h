#pragma once

#include "features/internet/network_texts.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace talvix::internet {

class Header;

// Whether the Wi-Fi in use is safe, and why not when it isn't.
class WifiPanel : public QWidget {
    Q_OBJECT
public:
    explicit WifiPanel(QWidget* parent = nullptr);

    // Updates in place; none before the page's first successful load.
    void setWifi(const std::optional<WifiState>& wifi);

    Header* header() const { return m_header; }
    QLabel* name() const { return m_name; }
    QLabel* line() const { return m_line; }

private:
    Header* m_header;
    QLabel* m_name;
    QLabel* m_line;
};

} // namespace talvix::internet
