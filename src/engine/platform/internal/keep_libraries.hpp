#pragma once
// For builds with the leak checker only (the address sanitizer): keeps every shared
// library loaded so far mapped until the process ends. The graphics driver that SDL,
// libGL or EGL load for a window is unloaded again when the window closes, before the
// leak report at exit; a leak inside it would then be reported with no library name,
// so no suppression could single it out, and the thread-local storage it leaves
// behind can crash the leak checker outright ("Tracer caught signal 11"). Does
// nothing in other builds.

namespace engine {

void keepLoadedLibrariesForLeakReports();

} // namespace engine
