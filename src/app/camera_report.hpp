#pragma once
// What the character camera showed while the bot played: per frame of play, whether
// the camera stood closer than half its set distance to its follow point, and
// whether a wall stood between the camera and the character's chest. The bot's
// `--camera-report` prints the shares of both as its last line.

#include <cstdint>
#include <string>

namespace engine {
class Engine;
}

namespace app {

class CameraReport {
public:
    // Looks at the character camera of the running level, when it is the one on show.
    void sample(engine::Engine& eng);

    std::uint64_t frames() const { return frames_; }
    std::uint64_t nearFrames() const { return near_; }
    std::uint64_t hiddenFrames() const { return hidden_; }
    // "camera: near 4%, hidden 1%"
    std::string line() const;

private:
    std::uint64_t frames_ = 0;
    std::uint64_t near_ = 0;
    std::uint64_t hidden_ = 0;
};

} // namespace app
