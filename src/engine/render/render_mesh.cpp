/*
 * Prepares triangle meshes for drawing: it sorts a mesh's triangles by whether they belong to
 * closed surfaces, recognises meshes that are plain boxes, and merges placed meshes into one in
 * world space. The closed count from the sorting step feeds both the box test and the merge, where
 * closed triangles keep their place at the front of the index list. Boxes found in world space go
 * into a grid index, and the merge queries that index to drop faces pressed against other boxes.
 * The index must therefore hold its boxes before the merge runs, and a piece must carry the id its
 * own box was given there.
 */
#include "engine/render/internal/render_mesh.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace engine {

namespace {

// A position rounded to a whole-number grid, so that vertices split for normals or colours still
// compare equal as one point.
struct PointKey {
    std::int64_t x, y, z;
    bool operator==(const PointKey&) const = default;
};
// The hash only picks a bucket; equality of the three numbers decides whether two points are the
// same.
struct PointHash {
    std::size_t operator()(const PointKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// The direction is part of the key: 2 to 5 and 5 to 2 give different keys, which is how two
// triangles sharing an edge are told from two that are wound against each other.
std::uint64_t edgeKey(std::uint32_t from, std::uint32_t to) {
    return (static_cast<std::uint64_t>(from) << 32) | to;
}

// Union-find lookup. Each step points a node at its grandparent, which shortens later walks
// without changing any root.
std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

// Reorders whole triangles so that those of closed, outward-looking surfaces come first, and
// returns how many indices they take. An outward-wound cube of 12 triangles gives 36. The order
// within each group is kept, and positions are not touched.
std::size_t closedSurfacesFirst(const std::vector<glm::vec3>& positions,
                                std::vector<std::uint32_t>& indices) {
    const std::size_t triangles = indices.size() / 3;
    if (triangles == 0) {
        return 0;
    }
    // One index out of range gives up on the whole mesh: the list stays as it was and nothing
    // counts as closed. The lookups below rely on this check.
    for (std::uint32_t i : indices) {
        if (i >= positions.size()) {
            return 0;
        }
    }
    // One number per distinct corner point.
    std::unordered_map<PointKey, std::uint32_t, PointHash> points;
    std::vector<std::uint32_t> point(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // The grid step is 1/1024 of a unit: 0.5 and 0.5002 both round to 512 and become one
        // point.
        const glm::vec3 q = positions[i] * 1024.0f;
        const PointKey k{std::llround(q.x), std::llround(q.y), std::llround(q.z)};
        // A position seen before keeps its first number, since emplace does not replace an
        // existing entry.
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
    // A triangle stays sealed until one of its edges lacks its counterpart.
    std::vector<bool> sealed(triangles, true);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t a = corner(t, c), b = corner(t, (c + 1) % 3);
            if (a == b) {
                continue; // a collapsed corner of a degenerate triangle
            }
            const auto back = count.find(edgeKey(b, a));
            // An edge is matched when it runs as often one way as the other, so a place where four
            // triangles meet, two each way, still passes. The count looked up here was entered
            // above, so the lookup inserts nothing.
            if (back == count.end() || back->second != count[edgeKey(a, b)]) {
                sealed[t] = false;
                continue;
            }
            const std::size_t other = owner[edgeKey(b, a)];
            // Joins the two surfaces. Only the first triangle recorded for the reverse edge is
            // joined, even if several have it.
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
        // A single unsealed triangle opens the whole surface it is joined to.
        it->second = it->second && sealed[t];
        const glm::dvec3 a = positions[indices[t * 3]], b = positions[indices[t * 3 + 1]],
                         c = positions[indices[t * 3 + 2]];
        // Signed volume of the tetrahedron between the origin and the triangle. Over a closed
        // surface the sum does not depend on where the origin lies: a unit cube gives 1 when wound
        // outward and -1 when wound inward.
        volume[root] += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    // The allowance grows with the cube of the mesh's reach, as volume does: a farthest point at
    // distance 2 gives 8e-6. Two triangles back to back enclose nothing and still count as closed.
    const double tolerance = 1e-6 * std::max(scale * scale * scale, 1e-9);
    std::vector<std::uint32_t> first, rest;
    first.reserve(indices.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t root = findRoot(parent, t);
        auto& into = closed[root] && volume[root] >= -tolerance ? first : rest;
        into.insert(into.end(), indices.begin() + static_cast<std::ptrdiff_t>(t * 3),
                    indices.begin() + static_cast<std::ptrdiff_t>(t * 3 + 3));
    }
    const std::size_t closedCount = first.size();
    first.insert(first.end(), rest.begin(), rest.end());
    // Indices past the last whole triangle stay where they were.
    first.insert(first.end(), indices.begin() + static_cast<std::ptrdiff_t>(triangles * 3),
                 indices.end());
    indices = std::move(first);
    return closedCount;
}

// ---------------------------------------------------------------------------
// Static meshes merged

namespace {

// Packs three cell numbers into 21 bits each, shifted by 2^20 so that negative ones fit: cell -1
// is stored as 1048575 and cell 0 as 1048576.
std::uint64_t cellKey(int x, int y, int z) {
    auto part = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1FFFFFu; };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

// Boxes that merely share a face count as touching; a gap on one axis is enough to part them.
bool touches(const WorldBox& a, const WorldBox& b, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (a.hi[i] < b.lo[i] - tolerance || b.hi[i] < a.lo[i] - tolerance) {
            return false;
        }
    }
    return true;
}

} // namespace

// Gives the world box a mesh fills exactly, or nothing when it is not a full box lined up with the
// world axes. The closed count must cover the whole index list, since a box with a hole cannot
// hide what lies behind it. Indices are read here without a range check, so they must already be
// valid.
std::optional<WorldBox> solidBoxOf(const MeshData& mesh, std::size_t closedIndices,
                                   const glm::mat4& model) {
    if (mesh.positions.empty() || mesh.indices.empty() || closedIndices != mesh.indices.size() ||
        !mesh.blendShapes.empty()) {
        return std::nullopt;
    }
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const glm::vec3& p : mesh.positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const glm::vec3 size = hi - lo;
    // The tolerance follows the largest side: a mesh 2 units long allows 2e-5. A mesh flat along
    // one axis has no inside and is refused.
    const float tol = 1e-5f * std::max({size.x, size.y, size.z, 1e-6f});
    if (size.x <= tol || size.y <= tol || size.z <= tol) {
        return std::nullopt;
    }
    for (const glm::vec3& p : mesh.positions) {
        for (int i = 0; i < 3; ++i) {
            // Each coordinate must lie on one of the two outer planes of its axis, which leaves
            // only the box's corners as vertex positions.
            if (std::abs(p[i] - lo[i]) > tol && std::abs(p[i] - hi[i]) > tol) {
                return std::nullopt;
            }
        }
    }
    // Corners alone do not prove a box: a tetrahedron on four corners of a unit cube passes the
    // test above but has an area of about 3.46 instead of 6. A 2 by 1 by 1 box must come to 10.
    double area = 0.0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const glm::dvec3 a = mesh.positions[mesh.indices[t]],
                         b = mesh.positions[mesh.indices[t + 1]],
                         c = mesh.positions[mesh.indices[t + 2]];
        area += glm::length(glm::cross(b - a, c - a)) * 0.5;
    }
    const double boxArea =
        2.0 * (static_cast<double>(size.x) * size.y + static_cast<double>(size.y) * size.z +
               static_cast<double>(size.z) * size.x);
    if (std::abs(area - boxArea) > 1e-4 * boxArea) {
        return std::nullopt;
    }
    // Off the axes: each axis of the placement along exactly one world axis.
    const glm::mat3 m(model);
    for (int col = 0; col < 3; ++col) {
        const float len = glm::length(m[col]);
        if (len <= 1e-9f) {
            return std::nullopt;
        }
        int along = 0;
        for (int row = 0; row < 3; ++row) {
            // A quarter turn leaves one large entry per column and passes; a turn of 45 degrees
            // leaves two and is refused.
            along += std::abs(m[col][row]) > 1e-5f * len ? 1 : 0;
        }
        if (along != 1) {
            return std::nullopt;
        }
    }
    WorldBox box{glm::vec3(1e30f), glm::vec3(-1e30f)};
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: 5 takes high x, low y, high z. Turns and mirroring can
        // swap low and high, hence the new minimum and maximum.
        const glm::vec3 corner{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
        const glm::vec3 w = glm::vec3(model * glm::vec4(corner, 1.0f));
        box.lo = glm::min(box.lo, w);
        box.hi = glm::max(box.hi, w);
    }
    return box;
}

// Stores the box and returns its id, which is its position in the list. The box is entered in each
// grid cell it overlaps.
std::size_t BoxIndex::add(const WorldBox& box) {
    const std::size_t id = boxes_.size();
    boxes_.push_back(box);
    const glm::ivec3 a = glm::ivec3(glm::floor(box.lo / kCell));
    const glm::ivec3 b = glm::ivec3(glm::floor(box.hi / kCell));
    const long long cells =
        static_cast<long long>(b.x - a.x + 1) * (b.y - a.y + 1) * (b.z - a.z + 1);
    if (cells <= 0 || cells > 200000) {
        return id; // far too big to be worth indexing: never found as a neighbour
    }
    for (int x = a.x; x <= b.x; ++x) {
        for (int y = a.y; y <= b.y; ++y) {
            for (int z = a.z; z <= b.z; ++z) {
                cells_[cellKey(x, y, z)].push_back(id);
            }
        }
    }
    return id;
}

// Returns the ids of indexed boxes that touch the region, ascending and without repeats. The work
// grows with the number of cells the region spans.
std::vector<std::size_t> BoxIndex::near(const WorldBox& region) const {
    std::vector<std::size_t> out;
    // The padding also reaches into the next cell when the region ends right at a cell border,
    // where a touching box may be filed.
    const float pad = 1e-3f;
    const glm::ivec3 a = glm::ivec3(glm::floor((region.lo - pad) / kCell));
    const glm::ivec3 b = glm::ivec3(glm::floor((region.hi + pad) / kCell));
    for (int x = a.x; x <= b.x; ++x) {
        for (int y = a.y; y <= b.y; ++y) {
            for (int z = a.z; z <= b.z; ++z) {
                auto it = cells_.find(cellKey(x, y, z));
                if (it == cells_.end()) {
                    continue;
                }
                for (std::size_t id : it->second) {
                    if (touches(boxes_[id], region, pad)) {
                        out.push_back(id);
                    }
                }
            }
        }
    }
    // A box lying in several visited cells was collected once for each of them.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Both go together, because the cells hold positions in the box list. Ids start from 0 again, so
// earlier ones no longer apply.
void BoxIndex::clear() {
    boxes_.clear();
    cells_.clear();
}

// Tells whether a triangle is hidden behind other boxes lying against its outer side. It tests the
// triangle's bounding rectangle, so a triangle may be kept although it is hidden, when only the
// unused half of the rectangle is bare. The outward direction must have unit length, and self is
// the id of the box the face belongs to.
bool coveredFace(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                 const glm::vec3& outward, const BoxIndex& boxes, std::size_t self) {
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::abs(outward[i]) > std::abs(outward[axis])) {
            axis = i;
        }
    }
    // Only faces square to a world axis can lie flush against these boxes.
    if (std::abs(outward[axis]) < 0.999f) {
        return false;
    }
    const float plane = a[axis];
    const float flat = 1e-4f * std::max({std::abs(plane), 1.0f});
    if (std::abs(b[axis] - plane) > flat || std::abs(c[axis] - plane) > flat) {
        return false;
    }
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    // The face's rectangle, a hair smaller so rounding at shared edges never leaves a
    // sliver uncovered.
    const float shrink = 1e-4f;
    const float u0 = std::min({a[u], b[u], c[u]}) + shrink,
                u1 = std::max({a[u], b[u], c[u]}) - shrink;
    const float v0 = std::min({a[v], b[v], c[v]}) + shrink,
                v1 = std::max({a[v], b[v], c[v]}) - shrink;
    if (u1 <= u0 || v1 <= v0) {
        return false;
    }
    // The thin layer just outside the face. A face at 2 looking up the axis gives 2 to 2.001: a
    // box from 2 to 3 fills it, one starting at 2.0005 does not.
    const float layer = 1e-3f;
    const float side = outward[axis] > 0.0f ? 1.0f : -1.0f;
    const float layerLo = side > 0.0f ? plane : plane - layer;
    const float layerHi = side > 0.0f ? plane + layer : plane;
    WorldBox region;
    region.lo[axis] = layerLo;
    region.hi[axis] = layerHi;
    region.lo[u] = u0;
    region.hi[u] = u1;
    region.lo[v] = v0;
    region.hi[v] = v1;
    struct Rect {
        float u0, u1, v0, v1;
    };
    std::vector<Rect> rects;
    for (std::size_t id : boxes.near(region)) {
        // The piece's own box touches the face too and must not count as its cover.
        if (id == self) {
            continue;
        }
        const WorldBox& o = boxes.box(id);
        if (o.lo[axis] > layerLo + 1e-5f || o.hi[axis] < layerHi - 1e-5f) {
            continue; // does not fill the layer outside the face
        }
        const Rect r{std::max(o.lo[u], u0), std::min(o.hi[u], u1), std::max(o.lo[v], v0),
                     std::min(o.hi[v], v1)};
        if (r.u1 > r.u0 && r.v1 > r.v0) {
            rects.push_back(r);
        }
    }
    if (rects.empty()) {
        return false;
    }
    // The rectangle is covered when every cell between the rectangles' edges is.
    std::vector<float> us{u0, u1}, vs{v0, v1};
    for (const Rect& r : rects) {
        us.push_back(r.u0);
        us.push_back(r.u1);
        vs.push_back(r.v0);
        vs.push_back(r.v1);
    }
    std::sort(us.begin(), us.end());
    std::sort(vs.begin(), vs.end());
    for (std::size_t i = 0; i + 1 < us.size(); ++i) {
        // Edges that coincide leave strips without width, which need no cover.
        if (us[i + 1] - us[i] <= 1e-7f) {
            continue;
        }
        const float cu = (us[i] + us[i + 1]) * 0.5f;
        for (std::size_t j = 0; j + 1 < vs.size(); ++j) {
            if (vs[j + 1] - vs[j] <= 1e-7f) {
                continue;
            }
            const float cv = (vs[j] + vs[j + 1]) * 0.5f;
            const bool in = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
                return cu >= r.u0 && cu <= r.u1 && cv >= r.v0 && cv <= r.v1;
            });
            if (!in) {
                return false;
            }
        }
    }
    return true;
}

// Bakes the placed pieces into one mesh in world space, leaving out covered faces. Closed
// triangles of all pieces come before the open ones: pieces with 36 of 36 and 12 of 18 closed
// indices give 48 closed ones, then 6 open, if nothing is hidden.
MergedMesh mergeStaticMeshes(const std::vector<PlacedMesh>& pieces, const BoxIndex& boxes,
                             const std::string& name) {
    MergedMesh out;
    out.data = std::make_shared<MeshData>();
    MeshData& m = *out.data;
    m.name = name;
    std::vector<std::uint32_t> closed, open;
    std::vector<std::int64_t> remap;
    for (const PlacedMesh& piece : pieces) {
        if (!piece.mesh || !piece.indices) {
            continue;
        }
        const MeshData& src = *piece.mesh;
        const std::vector<std::uint32_t>& ix = *piece.indices;
        // The inverse transpose keeps normals square to their surfaces under uneven scaling; the
        // result is brought back to unit length below.
        const glm::mat3 normals = glm::inverseTranspose(glm::mat3(piece.model));
        const bool mirrored = glm::determinant(glm::mat3(piece.model)) < 0.0f;
        // Source vertex to merged vertex, -1 while not yet copied. It starts afresh for each
        // piece, so vertices are shared within a piece but not between pieces.
        remap.assign(src.positions.size(), -1);
        auto vertex = [&](std::uint32_t i) {
            if (remap[i] < 0) {
                remap[i] = static_cast<std::int64_t>(m.positions.size());
                m.positions.push_back(glm::vec3(piece.model * glm::vec4(src.positions[i], 1.0f)));
                // Attributes the source lacks get a default, so the merged arrays stay equally
                // long: normal up, colour white, texture coordinate in the middle.
                const glm::vec3 n = i < src.normals.size() ? src.normals[i] : glm::vec3(0, 1, 0);
                const glm::vec3 wn = normals * n;
                const float len = glm::length(wn);
                m.normals.push_back(len > 1e-12f ? wn / len : glm::vec3(0, 1, 0));
                m.colors.push_back(i < src.colors.size() ? src.colors[i] : glm::vec4(1.0f));
                m.uvs.push_back(i < src.uvs.size() ? src.uvs[i] : glm::vec2(0.5f));
            }
            return static_cast<std::uint32_t>(remap[i]);
        };
        for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
            // Must come before the vertex copy, which uses the index unchecked. Only the bad
            // triangle is dropped.
            if (ix[t] >= src.positions.size() || ix[t + 1] >= src.positions.size() ||
                ix[t + 2] >= src.positions.size()) {
                continue;
            }
            // A mirroring placement turns the winding around: turned back, the face
            // looks outward again.
            const std::uint32_t i0 = ix[t], i1 = mirrored ? ix[t + 2] : ix[t + 1],
                                i2 = mirrored ? ix[t + 1] : ix[t + 2];
            // Only pieces with a box of their own are tested. This happens before any vertex is
            // copied, so a hidden triangle adds no vertices by itself.
            if (piece.box) {
                const glm::vec3 a = glm::vec3(piece.model * glm::vec4(src.positions[i0], 1.0f));
                const glm::vec3 b = glm::vec3(piece.model * glm::vec4(src.positions[i1], 1.0f));
                const glm::vec3 c = glm::vec3(piece.model * glm::vec4(src.positions[i2], 1.0f));
                // Points outward for mirrored pieces as well, because the corners were already
                // swapped back.
                const glm::vec3 n = glm::cross(b - a, c - a);
                const float len = glm::length(n);
                if (len > 1e-12f && coveredFace(a, b, c, n / len, boxes, *piece.box)) {
                    ++out.hiddenTriangles;
                    continue;
                }
            }
            auto& into = t < piece.closedIndices ? closed : open;
            into.push_back(vertex(i0));
            into.push_back(vertex(i1));
            into.push_back(vertex(i2));
        }
    }
    // Taken before the list is moved away on the next step.
    out.closedIndices = closed.size();
    m.indices = std::move(closed);
    m.indices.insert(m.indices.end(), open.begin(), open.end());
    return out;
}

} // namespace engine
