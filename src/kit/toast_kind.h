#pragma once

// The kind of a toast and its default title, apart from its widget, so texts can name them.

#include <QString>

namespace talvix {

enum class ToastKind { success, error, info };

// The kind's default title: "Done", "Something went wrong", "Talvix Antivirus".
QString defaultToastTitle(ToastKind kind);

} // namespace talvix
