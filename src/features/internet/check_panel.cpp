/*
 * Frames one entry field and a "Check" button in a glass panel and starts the derived class's
 * check() from either of them. What the derived class adds through addBelow() goes between the
 * field row and the free space. The busy flag set by setBusy() holds back Enter while a check
 * runs.
 */
#include "features/internet/check_panel.h"

#include "core/async.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/glass_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talvix::internet {

CheckPanel::CheckPanel(const Look& look, QWidget* parent) : QWidget(parent) {
    auto* body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_column->addWidget(new Header(look.icon, look.title, look.color));
    m_column->addWidget(muted(look.sentence));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_field = new EntryField(look.hint);
    m_field->setObjectName(look.fieldName);
    m_field->setDense(true);
    m_field->setErrorLines(3);
    row->addWidget(m_field, 1, Qt::AlignTop);
    m_check = new CardButton(CardButtonLook::filled, QStringLiteral("Check"));
    m_check->setObjectName(look.buttonName);
    row->addWidget(m_check, 0, Qt::AlignTop);
    m_column->addLayout(row);
    connect(m_check, &QPushButton::clicked, this, [this, task = look.task] { spawn(check(), task); });
    connect(m_field, &EntryField::submitted, this, [this, task = look.task] {
        if (!m_busy)
            spawn(check(), task);
    });
    m_column->addStretch(1);

    auto* panel = new GlassPanel(body, QMargins(22, 20, 22, 20));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setProperty("talvixShadowPassThrough", true); // the panel's shadow paints as if we were not here
}

void CheckPanel::addBelow(QWidget* view) {
    // The stretch from the constructor must stay the last item. With the header, the sentence, the
    // field row and the stretch, count() is 4, so the first view goes in at 3 and the next at 4,
    // in call order.
    m_column->insertWidget(m_column->count() - 1, view);
}

void CheckPanel::setBusy(bool busy) {
    m_busy = busy;
    m_check->setBusy(busy);
}

} // namespace talvix::internet
