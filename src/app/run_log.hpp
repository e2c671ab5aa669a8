#pragma once
// The game's log file: one per run in the data folder, the last few runs kept, and a
// header saying what ran (the drivers add their own lines as they start).

namespace app {

void openRunLog(int argc, const char* const* argv);

} // namespace app
