/*
 * Sorts a mesh's triangles into those of closed, outward-looking surfaces and the rest. Vertices
 * are first merged by position, then each directed edge is counted, and triangles are joined into
 * surfaces wherever an edge is met equally often in both directions. Signed volumes then tell
 * outward surfaces from inward ones, and the index list is rebuilt from the two groups.
 */
#include "engine/render_mesh.hpp"

#include <glm/geometric.hpp>

#include <cmath>
#include <numeric>
#include <unordered_map>

namespace engine {

namespace {

struct PointKey {
    std::int64_t x, y, z;
    bool operator==(const PointKey&) const = default;
};
struct PointHash {
    std::size_t operator()(const PointKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// Direction matters: 1 to 2 and 2 to 1 give different keys. The start is widened before the shift,
// as 32 bits could not hold the result.
std::uint64_t edgeKey(std::uint32_t from, std::uint32_t to) {
    return (static_cast<std::uint64_t>(from) << 32) | to;
}

// Follows the parents to the triangle that is its own parent, and shortens the path on the way so
// that later lookups stay quick.
std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

std::size_t closedSurfacesFirst(const std::vector<glm::vec3>& positions,
                                std::vector<std::uint32_t>& indices) {
    const std::size_t triangles = indices.size() / 3;
    if (triangles == 0) {
        return 0;
    }
    for (std::uint32_t i : indices) {
        if (i >= positions.size()) {
            return 0;
        }
    }
    // One number per distinct corner point.
    std::unordered_map<PointKey, std::uint32_t, PointHash> points;
    std::vector<std::uint32_t> point(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3 q = positions[i] * 1024.0f;
        const PointKey k{std::llround(q.x), std::llround(q.y), std::llround(q.z)};
        // The size is read before the insertion, so new points are numbered 0, 1, 2 and so on,
        // while a repeated point keeps its first number. At 1024 steps per unit, x = 1.0 and x =
        // 1.0002 both round to 1024 and merge.
        point[i] = points.emplace(k, static_cast<std::uint32_t>(points.size())).first->second;
    }
    auto corner = [&](std::size_t t, int c) {
        return point[indices[t * 3 + static_cast<std::size_t>(c)]];
    };

    // Directed edges: how many run each way, and one triangle of each.
    std::unordered_map<std::uint64_t, int> count;
    std::unordered_map<std::uint64_t, std::size_t> owner;
    count.reserve(triangles * 3);
    owner.reserve(triangles * 3);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t e = edgeKey(corner(t, c), corner(t, (c + 1) % 3));
            ++count[e];
            owner.emplace(e, t);
        }
    }
    // Surfaces: triangles joined through edges met the other way.
    std::vector<std::size_t> parent(triangles);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    std::vector<bool> sealed(triangles, true);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t a = corner(t, c), b = corner(t, (c + 1) % 3);
            if (a == b) {
                continue; // a collapsed corner of a degenerate triangle
            }
            const auto back = count.find(edgeKey(b, a));
            // One edge each way passes, and so do two each way; two against one leaves every
            // triangle on that edge unsealed and does not join them across it.
            if (back == count.end() || back->second != count[edgeKey(a, b)]) {
                sealed[t] = false;
                continue;
            }
            const std::size_t other = owner[edgeKey(b, a)];
            parent[findRoot(parent, t)] = findRoot(parent, other);
        }
    }
    // A surface is closed when all of its triangles are sealed; it looks outward
    // when its enclosed volume is not negative.
    std::unordered_map<std::size_t, bool> closed;
    std::unordered_map<std::size_t, double> volume;
    double scale = 0.0;
    for (const glm::vec3& p : positions) {
        scale = std::max(scale, static_cast<double>(glm::length(p)));
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t root = findRoot(parent, t);
        auto [it, fresh] = closed.emplace(root, true);
        it->second = it->second && sealed[t];
        const glm::dvec3 a = positions[indices[t * 3]], b = positions[indices[t * 3 + 1]],
                         c = positions[indices[t * 3 + 2]];
        // Signed volume of the tetrahedron from the origin to this triangle. Over a closed surface
        // the parts outside cancel: the face (1,0,0), (0,1,0), (0,0,1) gives 1/6, and the three
        // faces through the origin that close it add 0.
        volume[root] += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    // Rounding errors grow with the cube of the distance from the origin, and so does the
    // tolerance: 0.001 at distance 10. It lets a two-sided sheet, whose volume should be 0, pass
    // with a slightly negative sum.
    const double tolerance = 1e-6 * std::max(scale * scale * scale, 1e-9);
    std::vector<std::uint32_t> first, rest;
    first.reserve(indices.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t root = findRoot(parent, t);
        auto& into = closed[root] && volume[root] >= -tolerance ? first : rest;
        into.insert(into.end(), indices.begin() + static_cast<std::ptrdiff_t>(t * 3),
                    indices.begin() + static_cast<std::ptrdiff_t>(t * 3 + 3));
    }
    // Counted in indices, not triangles: a closed cube of 12 triangles gives 36.
    const std::size_t closedCount = first.size();
    first.insert(first.end(), rest.begin(), rest.end());
    // Indices past the last whole triangle stay where they were.
    first.insert(first.end(), indices.begin() + static_cast<std::ptrdiff_t>(triangles * 3),
                 indices.end());
    indices = std::move(first);
    return closedCount;
}

} // namespace engine
