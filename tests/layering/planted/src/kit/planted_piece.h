#pragma once

// A kit header that reaches into a page: the layering check must reject it.
#include "features/help/help_dialogs.h"
