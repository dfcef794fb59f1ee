#include "features/help/help_dialogs.h"

namespace talvix {

QCoro::Task<> showHelp(QWidget*) {
    co_return;
}

QCoro::Task<> showAbout(QWidget*, std::optional<QString>) {
    co_return;
}

} // namespace talvix
