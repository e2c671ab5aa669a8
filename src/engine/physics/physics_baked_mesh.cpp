// Baked mesh collision (process-wide: meshes live in the process-wide MeshLibrary).

#include "engine/physics/internal/physics_impl.hpp"

namespace engine {

namespace {

std::mutex& bakeMutex() {
    static std::mutex m;
    return m;
}
// Values are shared pointers to const bakes, so a holder keeps its bake alive after the entry is
// replaced or cleared. Hold bakeMutex() for every use of the map.
std::unordered_map<int, std::shared_ptr<const detail::PhysicsBakedMesh>>& bakeCache() {
    static std::unordered_map<int, std::shared_ptr<const detail::PhysicsBakedMesh>> cache;
    return cache;
}

// FNV-1a step: xor in a byte, then multiply, wrapping modulo 2^64. Taking the running hash as a
// parameter lets several buffers be chained into one checksum.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ b[i]) * 1099511628211ull;
    }
    return h;
}

// Checks the whole mesh before building anything. On failure it returns null and fills `error`. It
// takes no lock, so callers can run it outside bakeMutex().
std::shared_ptr<const detail::PhysicsBakedMesh>
buildBakedMesh(const std::shared_ptr<const MeshData>& mesh, std::string& error) {
    const std::string what = "mesh '" + mesh->name + "'";
    if (mesh->indices.size() % 3 != 0) {
        error = what + ": " + std::to_string(mesh->indices.size()) +
                " indices do not make whole triangles";
        return nullptr;
    }
    // Zero indices pass the multiple-of-three test above, so emptiness needs its own check.
    if (mesh->indices.empty()) {
        error = what + " has no triangles";
        return nullptr;
    }
    // Bullet follows indices without bounds checks, so a bad one must stop here. Index slot 7 is
    // reported as triangle 7 / 3 = 2.
    for (std::size_t i = 0; i < mesh->indices.size(); ++i) {
        if (mesh->indices[i] >= mesh->positions.size()) {
            error = what + ": triangle " + std::to_string(i / 3) + " uses vertex " +
                    std::to_string(mesh->indices[i]) + " but the mesh has " +
                    std::to_string(mesh->positions.size()) + " vertices";
            return nullptr;
        }
    }
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        const glm::vec3& p = mesh->positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = what + ": vertex " + std::to_string(i) + " is not a finite position";
            return nullptr;
        }
    }
    auto baked = std::make_shared<detail::PhysicsBakedMesh>();
    // Keeping the source alive also means its address cannot be reused by another mesh, so
    // bakeMesh can detect a stale bake by comparing pointers.
    baked->source = mesh;
    baked->vertices.reserve(mesh->positions.size() * 3);
    for (const glm::vec3& p : mesh->positions) {
        baked->vertices.push_back(p.x);
        baked->vertices.push_back(p.y);
        baked->vertices.push_back(p.z);
    }
    baked->indices.reserve(mesh->indices.size());
    for (std::uint32_t i : mesh->indices) {
        baked->indices.push_back(static_cast<int>(i));
    }
    // Bullet keeps these raw pointers rather than copying the data. The vertex and index vectors
    // must not be resized from here on and must live as long as the shape, which is why the bake
    // owns them all.
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(baked->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(baked->indices.data());
    part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
    part.m_numVertices = static_cast<int>(mesh->positions.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(baked->vertices.data());
    part.m_vertexStride = 3 * static_cast<int>(sizeof(btScalar));
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    baked->array = std::make_unique<btTriangleIndexVertexArray>();
    baked->array->addIndexedMesh(part, PHY_INTEGER);
    // The two flags ask for quantized bounds and for the tree to be built right away. The checksum
    // loop below reads those quantized nodes.
    baked->shape = std::make_unique<btBvhTriangleMeshShape>(baked->array.get(), true, true);

    BakedMeshInfo& info = baked->info;
    info.vertices = part.m_numVertices;
    info.triangles = part.m_numTriangles;
    btVector3 mn, mx;
    // Bullet's box includes the shape's collision margin, so it is slightly larger than the extent
    // of the vertices.
    baked->shape->getAabb(btTransform::getIdentity(), mn, mx);
    info.min = toGlm(mn);
    info.max = toGlm(mx);
    std::uint64_t h = 1469598103934665603ull;
    h = fnv(h, baked->vertices.data(), baked->vertices.size() * sizeof(btScalar));
    h = fnv(h, baked->indices.data(), baked->indices.size() * sizeof(int));
    if (const btOptimizedBvh* bvh = baked->shape->getOptimizedBvh()) {
        const auto& nodes = const_cast<btOptimizedBvh*>(bvh)->getQuantizedNodeArray();
        info.bvhNodes = nodes.size();
        for (int i = 0; i < nodes.size(); ++i) {
            const btQuantizedBvhNode& n = nodes[i];
            // The fields are hashed one by one, after the vertices and indices. Changing the order
            // or the set of fields changes the checksum of every mesh.
            h = fnv(h, n.m_quantizedAabbMin, sizeof(n.m_quantizedAabbMin));
            h = fnv(h, n.m_quantizedAabbMax, sizeof(n.m_quantizedAabbMax));
            h = fnv(h, &n.m_escapeIndexOrTriangleIndex, sizeof(n.m_escapeIndexOrTriangleIndex));
        }
    }
    info.checksum = h;
    return baked;
}

} // namespace

namespace detail {

// The cached bake of `meshId`, baking it first when missing or stale.
std::shared_ptr<const detail::PhysicsBakedMesh> bakedMesh(int meshId, std::string& error) {
    if (!PhysicsWorld::bakeMesh(meshId, &error)) {
        return nullptr;
    }
    // bakeMesh has released the lock by now, so a clear may have come in between. The end() check
    // covers that.
    std::lock_guard lock(bakeMutex());
    auto it = bakeCache().find(meshId);
    return it == bakeCache().end() ? nullptr : it->second;
}

} // namespace detail

// Succeeds at once when the cached bake came from the mesh the library holds now. `error` may be
// null, and a failed bake leaves an older cache entry in place.
bool PhysicsWorld::bakeMesh(int meshId, std::string* error) {
    std::shared_ptr<const MeshData> mesh = MeshLibrary::get().find(meshId);
    if (!mesh) {
        if (error) {
            *error = "no mesh with identifier " + std::to_string(meshId);
        }
        return false;
    }
    {
        // The lock covers only the lookup. Building happens unlocked, so a slow bake does not hold
        // up other meshes, at the price that two threads may bake the same one.
        std::lock_guard lock(bakeMutex());
        auto it = bakeCache().find(meshId);
        if (it != bakeCache().end() && it->second->source == mesh) {
            return true;
        }
    }
    std::string why;
    auto baked = buildBakedMesh(mesh, why);
    if (!baked) {
        if (error) {
            *error = why;
        }
        return false;
    }
    std::lock_guard lock(bakeMutex());
    auto& slot = bakeCache()[meshId];
    // Another thread may have stored a bake of this same mesh meanwhile. The first one stays, so
    // callers share it, and only a bake of a different source is replaced.
    if (!slot || slot->source != mesh) {
        slot = std::move(baked);
    }
    return true;
}

// Reports what is cached without baking and without checking whether the library's mesh has
// changed since.
std::optional<BakedMeshInfo> PhysicsWorld::bakedMeshInfo(int meshId) {
    std::lock_guard lock(bakeMutex());
    auto it = bakeCache().find(meshId);
    if (it == bakeCache().end()) {
        return std::nullopt;
    }
    return it->second->info;
}

void PhysicsWorld::clearBakedMeshes() {
    std::lock_guard lock(bakeMutex());
    bakeCache().clear();
}

} // namespace engine
