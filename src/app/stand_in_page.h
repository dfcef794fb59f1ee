#pragma once

#include <QWidget>

namespace talvix {

// What a page index shows until that page is built: its title and hint, nothing more.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    StandInPage(const QString& title, const QString& hint, QWidget* parent = nullptr);
};

} // namespace talvix
