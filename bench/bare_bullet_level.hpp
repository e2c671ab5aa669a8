#pragma once
// A reference program: level 27's physics world built straight on Bullet, with
// nothing of our engine, stepped along the recorded path. What a step costs when
// Bullet does all the work.

#include "level27_world.hpp"

#include <cstddef>
#include <memory>

namespace bench {

class BareBulletLevel {
public:
    explicit BareBulletLevel(const LevelWorld& world);
    ~BareBulletLevel();
    BareBulletLevel(const BareBulletLevel&) = delete;
    BareBulletLevel& operator=(const BareBulletLevel&) = delete;

    // Places the bodies and movers as the recording has them, steps once and reads
    // the touching pairs (as any program that reacts to contacts must).
    void step();
    std::size_t lastContacts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace bench
