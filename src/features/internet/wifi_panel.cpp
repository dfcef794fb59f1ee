/*
 * Shows the state of the current Wi-Fi network as a coloured header, a network name and one line
 * of text. setWifi() hands the state to wifiLook() and copies the resulting colour, name and line
 * into the widgets, so the judgement itself is made there.
 */
#include "features/internet/wifi_panel.h"

#include "features/internet/internet_common.h"
#include "kit/glass_panel.h"
#include "kit/plain_label.h"

#include <QVBoxLayout>

namespace talvix::internet {

WifiPanel::WifiPanel(QWidget* parent) : QWidget(parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_header = new Header(QStringLiteral("wifi_password"), QStringLiteral("Wi-Fi inspector"),
                          &ShieldColors::neutral);
    column->addWidget(m_header);
    m_name = plainLabel(QString(), 15, QFont::DemiBold, {}, true);
    m_name->setObjectName(QStringLiteral("wifiName"));
    m_name->setTextFormat(Qt::PlainText); // the name is chosen by whoever runs the network
    followForeground(m_name);
    column->addWidget(m_name);
    m_line = muted();
    m_line->setObjectName(QStringLiteral("wifiLine"));
    // By default a QLabel guesses the format and renders text that looks like HTML, so this line
    // is fixed to plain text as well.
    m_line->setTextFormat(Qt::PlainText);
    column->addWidget(m_line);
    column->addStretch(1);

    auto* panel = new GlassPanel(body, QMargins(22, 20, 22, 20));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setProperty("talvixShadowPassThrough", true); // the panel's shadow paints as if we were not here
    // Needs the header and both labels made above; nullopt stands for nothing loaded yet.
    setWifi(std::nullopt);
}

void WifiPanel::setWifi(const std::optional<WifiState>& wifi) {
    const WifiLook look = wifiLook(wifi);
    m_header->setColor(look.color);
    m_name->setText(look.name);
    // A hidden label takes no room in the column, so a look without a name leaves no gap.
    m_name->setVisible(!look.name.isEmpty());
    m_line->setText(look.line);
}

} // namespace talvix::internet
