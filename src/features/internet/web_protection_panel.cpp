/*
 * Builds the web protection panel once and afterwards only updates it in place. The constructor
 * puts a header with its switch, a status line, the extension row, a hint and the setup widget
 * into a glass panel. From then on setWeb() turns a status into colours and texts, and setBusy()
 * passes the busy look on to the switch. A flip of the switch leaves through the callback given to
 * the constructor, and the outcome comes back with the next setWeb().
 */
#include "features/internet/web_protection_panel.h"

#include "features/internet/extension_setup.h"
#include "features/internet/internet_common.h"
#include "features/internet/internet_texts.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/talvix_switch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talvix::internet {

WebProtectionPanel::WebProtectionPanel(EngineClient* client, std::function<void(bool)> onChanged,
                                       QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_switch = new TalvixSwitch(false, [this](bool on) {
        // The callback may be empty, and calling an empty std::function throws
        // std::bad_function_call.
        if (m_onChanged)
            m_onChanged(on);
    });
    m_switch->setObjectName(QStringLiteral("webSwitch"));
    m_header = new Header(QStringLiteral("public"), QStringLiteral("Web protection"), &ShieldColors::warning,
                          m_switch);
    column->addWidget(m_header);
    m_line = muted();
    m_line->setObjectName(QStringLiteral("webLine"));
    column->addWidget(m_line);
    auto* extension = new QHBoxLayout;
    extension->setSpacing(8);
    m_extensionIcon = new IconView(QStringLiteral("extension"), 20, &ShieldColors::warning);
    extension->addWidget(m_extensionIcon, 0, Qt::AlignVCenter);
    m_extensionText = plainLabel(QString(), 14, QFont::DemiBold, {}, true);
    m_extensionText->setObjectName(QStringLiteral("extensionText"));
    followForeground(m_extensionText);
    extension->addWidget(m_extensionText, 1);
    column->addLayout(extension);
    m_hint = muted(QStringLiteral("It checks every site before it opens, using the blocklists on this PC."));
    column->addWidget(m_hint);
    m_setup = new ExtensionSetup(client);
    column->addWidget(m_setup);
    column->addStretch(1);

    auto* panel = new GlassPanel(body, QMargins(22, 20, 22, 20));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setProperty("talvixShadowPassThrough", true); // the panel's shadow paints as if we were not here
    // Has to come after the widgets are made, because setWeb() writes to the header, the switch,
    // the labels and the icon. A default status without an extension gives the panel a defined
    // look until a real status is set.
    setWeb(WebStatus{}, false);
}

void WebProtectionPanel::setWeb(const WebStatus& web, bool extensionActive) {
    m_header->setColor(webSafe(web, extensionActive) ? &ShieldColors::safe : &ShieldColors::warning);
    m_switch->setValue(web.enabled);
    m_line->setText(webLine(web));
    if (extensionActive) {
        m_extensionIcon->setIcon(QStringLiteral("check_circle"), &ShieldColors::safe);
        m_extensionText->setText(QStringLiteral("Browser extension connected"));
    } else {
        m_extensionIcon->setIcon(QStringLiteral("extension"), &ShieldColors::warning);
        m_extensionText->setText(QStringLiteral("Add the Talvix extension to your browser"));
    }
    // The hint belongs to the invitation to add the extension, so it goes once one is connected.
    m_hint->setVisible(!extensionActive);
}

void WebProtectionPanel::setBusy(bool busy) {
    m_switch->setBusy(busy);
}

} // namespace talvix::internet
