/*
 * Keeps meshes in a vector whose index is the identifier, with a map from name to index beside it.
 * Adding fills both, and lookups by name go through the map to the vector. One mutex guards the
 * pair, and callers get shared pointers they can use after the lock is released.
 */
#include "engine/scene/mesh.hpp"

namespace engine {

MeshLibrary& MeshLibrary::get() {
    static MeshLibrary lib;
    return lib;
}

int MeshLibrary::add(std::shared_ptr<const MeshData> mesh) {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(mesh->name);
    if (it != ids_.end()) {
        // The slot is reused, so the identifier stays the same, while holders of the old mesh keep
        // it alive.
        meshes_[static_cast<std::size_t>(it->second)] = std::move(mesh);
        return it->second;
    }
    const int id = static_cast<int>(meshes_.size());
    // The name must be read before the next line moves the pointer away.
    ids_.emplace(mesh->name, id);
    meshes_.push_back(std::move(mesh));
    return id;
}

std::shared_ptr<const MeshData> MeshLibrary::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(std::string(name));
    return it == ids_.end() ? nullptr : meshes_[static_cast<std::size_t>(it->second)];
}

std::shared_ptr<const MeshData> MeshLibrary::find(int id) const {
    std::lock_guard lock(mutex_);
    return id >= 0 && static_cast<std::size_t>(id) < meshes_.size()
               ? meshes_[static_cast<std::size_t>(id)]
               : nullptr;
}

int MeshLibrary::idOf(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(std::string(name));
    return it == ids_.end() ? -1 : it->second;
}

std::vector<std::string> MeshLibrary::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& m : meshes_) {
        out.push_back(m->name);
    }
    return out;
}

} // namespace engine
