// CharacterMover: collide-and-slide with an upright capsule, on the physics world's
// capsule sweeps and overlap tests.

#include "engine/physics/physics.hpp"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr int kSlideIterations = 5;
constexpr int kDepenetrationIterations = 4;
} // namespace

// Moves the object in stages: push the capsule out of overlaps, slide it along the displacement,
// and if it was held up on the ground, try the same move from a step higher. The position is
// written once at the end, and the returned flags tell which sides were touched.
std::uint32_t CharacterMover::move(const glm::vec3& displacementIn) {
    GameObject& go = gameObject();
    const glm::vec3 displacement = std::isfinite(displacementIn.x) &&
                                           std::isfinite(displacementIn.y) &&
                                           std::isfinite(displacementIn.z)
                                       ? displacementIn
                                       : glm::vec3(0.0f);
    PhysicsWorld* pw = isActiveAndEnabled() ? PhysicsWorld::of(world()) : nullptr;
    const glm::vec3 origin = go.position();
    // Without physics, or while disabled, the object moves the full distance through everything
    // and reports no touch.
    if (!pw) {
        go.setPosition(origin + displacement);
        lastMotion_ = displacement;
        flags_ = CollisionNone;
        return flags_;
    }

    const glm::vec3 scale = go.lossyScale();
    const glm::vec3 as = glm::abs(scale);
    const float r = std::max(std::abs(radius) * std::max(as.x, as.z), 1.0e-4f);
    // Height is at least two radii, so `half`, the distance from the centre to each cap's centre,
    // is not negative. Radius 0.5 with height 2 gives 0.5, and with height 0.6 the capsule becomes
    // a sphere.
    const float h = std::max(std::abs(height) * as.y, 2.0f * r);
    const float half = h * 0.5f - r;
    const glm::vec3 offset = center * scale;
    const std::uint32_t mask = pw->collisionMask(go.layer());
    const QueryFilter solids{mask, false, &go};
    const float skin = std::max(skinWidth, 0.001f);
    // The least upward part of a normal that counts as walkable: a limit of 45 degrees gives about
    // 0.707.
    const float walkable = std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f)));
    const bool wasGrounded = isGrounded();

    auto sweep = [&](const glm::vec3& at, const glm::vec3& dir, float dist, RaycastHit& hit) {
        return pw->capsuleCast(at - kUp * half, at + kUp * half, r, dir, dist, hit, solids);
    };
    auto classify = [](const glm::vec3& n) -> std::uint32_t {
        if (n.y > 0.01f) {
            return CollisionBelow;
        }
        if (n.y < -0.01f) {
            return CollisionAbove;
        }
        return CollisionSides;
    };
    // Moves `at` by `motion`, stopping `skin` short of what it hits and sliding the
    // rest of the motion along the surface.
    auto slide = [&](glm::vec3& at, const glm::vec3& motion) {
        std::uint32_t flags = CollisionNone;
        glm::vec3 remaining = motion;
        for (int i = 0; i < kSlideIterations; ++i) {
            const float len = glm::length(remaining);
            if (len < 1.0e-6f) {
                break;
            }
            const glm::vec3 dir = remaining / len;
            RaycastHit hit;
            // Looks a skin's width beyond the motion, so that a surface just past its end still
            // keeps its gap.
            if (!sweep(at, dir, len + skin, hit)) {
                at += remaining;
                break;
            }
            // With 1 to go, a skin of 0.05 and a hit at 0.4, the capsule advances 0.35. A surface
            // already nearer than the skin gives 0, not a step backwards.
            const float travel = std::clamp(hit.distance - skin, 0.0f, len);
            at += dir * travel;
            if (hit.distance - skin >= len) {
                break;
            }
            glm::vec3 n = hit.normal;
            const std::uint32_t kind = classify(n);
            flags |= kind;
            if (kind == CollisionBelow && n.y < walkable) {
                // Too steep to walk up: slide along it as along a wall.
                const glm::vec3 flat(n.x, 0.0f, n.z);
                if (glm::length(flat) > 1.0e-6f) {
                    n = glm::normalize(flat);
                }
            }
            const glm::vec3 left = remaining - dir * travel;
            // Takes away the part of the motion that runs into the surface: (1,-1,0) left over on
            // a level floor becomes (1,0,0).
            remaining = left - n * glm::dot(left, n);
            // Stops once sliding would lead back against the requested motion, which keeps the
            // capsule from jittering in corners.
            if (glm::dot(remaining, motion) <= 0.0f) {
                break;
            }
        }
        return flags;
    };

    glm::vec3 start = origin + offset;
    // Out of anything that moved into the capsule since the last move.
    for (int i = 0; i < kDepenetrationIterations; ++i) {
        const auto overlaps = pw->overlapCapsule(start - kUp * half, start + kUp * half, r, solids);
        if (overlaps.empty()) {
            break;
        }
        // overlapCapsule() lists the deepest overlap first, so that one is resolved and the rest
        // asked for again. The small extra keeps the capsule from ending exactly on the surface.
        start += overlaps.front().normal * (overlaps.front().depth + 1.0e-4f);
    }

    glm::vec3 end = start;
    std::uint32_t flags = slide(end, displacement);

    // Ledges up to stepOffset high: up, across, down; kept when it gets further.
    const glm::vec3 horizontal(displacement.x, 0.0f, displacement.z);
    const float wanted = glm::length(horizontal);
    // A step is tried only from the ground, with sideways motion that was obstructed and no upward
    // motion, so a jump is not turned into a climb.
    if (flags != CollisionNone && stepOffset > 0.0f && wasGrounded && wanted > 1.0e-5f &&
        displacement.y <= 1.0e-6f) {
        const glm::vec3 along = horizontal / wanted;
        const float plain = glm::dot(end - start, along);
        if (plain < wanted - 1.0e-4f) {
            glm::vec3 at = start;
            RaycastHit hit;
            float rise = stepOffset;
            // A low ceiling shortens the rise, leaving the skin's gap beneath it.
            if (sweep(at, kUp, stepOffset + skin, hit)) {
                rise = std::max(0.0f, hit.distance - skin);
            }
            at += kUp * rise;
            const std::uint32_t across = slide(at, horizontal);
            const float drop = rise + std::max(0.0f, -displacement.y);
            // The way down covers the rise plus any requested fall, and must end on a walkable
            // slope.
            if (rise > 1.0e-4f && sweep(at, -kUp, drop + skin, hit) && hit.normal.y >= walkable) {
                at -= kUp * std::clamp(hit.distance - skin, 0.0f, drop);
                const bool clear =
                    pw->overlapCapsule(at - kUp * half, at + kUp * half, r, solids).empty();
                // The step is kept only if the landing is free, truly higher than the start, and
                // further along than the plain slide got; otherwise the first result stands.
                if (clear && at.y > start.y + skin &&
                    glm::dot(at - start, along) > plain + 1.0e-4f) {
                    end = at;
                    flags = across | CollisionBelow;
                }
            }
        }
    }

    go.setPosition(end - offset);
    // Includes the push out of overlaps, so it can differ from zero even when no motion was asked
    // for.
    lastMotion_ = end - offset - origin;
    flags_ = flags;
    return flags_;
}

} // namespace engine
