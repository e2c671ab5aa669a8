/*
 * Opens the run's log file in the data folder, then notes the version, date, command line and
 * assets folder.
 */
#include "app/run_log.hpp"

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

#include <string>

#ifndef MAZEWING_VERSION
#define MAZEWING_VERSION "unknown"
#endif

namespace app {

void openRunLog(int argc, const char* const* argv) {
    engine::log::openFile(engine::paths::data() / "mazewing.log");
    std::string command = "mazewing";
    // Starts at 1 because the program's name is already there as a fixed word, whatever path
    // argv[0] holds.
    for (int i = 1; i < argc; ++i) {
        command += std::string(" ") + argv[i];
    }
    engine::log::note(std::string("Mazewing ") + MAZEWING_VERSION + ", run of " +
                      engine::log::timestamp().substr(0, 10));
    engine::log::note("command: " + command);
    engine::log::note("assets: " + engine::paths::assets().string());
}

} // namespace app
