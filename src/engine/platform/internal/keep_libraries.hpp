#pragma once
// For builds with the leak checker only (the address sanitizer): keeps every shared
// library loaded so far mapped until the process ends. The graphics driver that SDL
// and libGL load for a window is unloaded again when the window closes, before the
// leak report at exit; a leak inside it would then be reported with no library name,
// and no suppression could single it out. Does nothing in other builds.

namespace engine {

void keepLoadedLibrariesForLeakReports();

} // namespace engine
