#pragma once

#include <functional>

namespace talvix {

// Qt's raster engine shares large fills and blits out to the global thread pool, except when it
// already runs on one of the pool's threads. On a small or virtual machine those hand-offs cost
// several times the filling itself, so pictures made of many large fills (backdrop, glows,
// shadows) are painted by one pool thread while the caller waits. When no pool thread is free at
// once (a long task holds them all) the work runs on the calling thread, as it would otherwise.
// `work` may paint only into images, never onto widgets or pixmaps; an exception it throws
// reaches the caller.
void paintPooled(const std::function<void()>& work);

} // namespace talvix
