#pragma once

// A core header that pulls in widgets: the layering check must reject it.
#include <QLabel>
