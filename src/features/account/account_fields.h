#pragma once

#include "core/theme/shield_colors.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace talvix {

// A text field of the account dialogs: its label above, the filled field, and its error under it
// (up to four lines). The field has no border but a brand-coloured one while focused, and a
// danger-coloured one while focused with an error. Every text here is plain text.
class AccountField : public QWidget {
    Q_OBJECT
public:
    explicit AccountField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString label() const;
    void setLabel(const QString& label);
    std::optional<QString> error() const { return m_error; }
    void setError(const std::optional<QString>& error);
    // Hidden text (a password), no suggestions; `hidden` false shows it.
    void setSecret(bool hidden);

private:
    void restyle();

    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_errorLabel;
    std::optional<QString> m_error;
};

// A box with rounded corners tinted with the theme's `role` at 13 %, holding the text in the foreground
// colour.
class AccountNote : public QWidget {
    Q_OBJECT
public:
    explicit AccountNote(QColor ShieldColors::*role, QWidget* parent = nullptr);
    void setText(const std::optional<QString>& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor ShieldColors::*m_role;
    QLabel* m_text;
};

// The surface of the account dialogs: the theme's surface colour with rounded corners.
class AccountDialogSurface : public QWidget {
public:
    explicit AccountDialogSurface(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

} // namespace talvix
