// A replays folder of the test's own for the attempt recorder, attached to the
// test's engine while the fixture lives and removed with it, so no test reads or
// writes the developer's replays.
#pragma once

#include "engine/engine.hpp"
#include "game/state/replay.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testsupport {

struct KeptReplays {
    KeptReplays(engine::Engine& eng, const std::string& tag)
        : folder(std::filesystem::temp_directory_path() /
                 ("mazewing-" + tag + "-" + std::to_string(::getpid()))),
          library(std::make_unique<game::ReplayLibrary>(folder / "replays")) {
        game::AttemptRecorder::shared().setLibrary(library.get());
        game::AttemptRecorder::shared().attach(eng);
    }
    ~KeptReplays() {
        game::ReplayPlayer::shared().stop();
        game::AttemptRecorder::shared().detach();
        game::AttemptRecorder::shared().setLibrary(nullptr);
        library.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    KeptReplays(const KeptReplays&) = delete;
    KeptReplays& operator=(const KeptReplays&) = delete;

    std::filesystem::path folder;
    std::unique_ptr<game::ReplayLibrary> library;
};

} // namespace testsupport
