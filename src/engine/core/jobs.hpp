#pragma once
// The parallel job system: a parallel-for over N indices, run in batches on the
// engine's worker threads (the calling thread helps), and waited for at once.
//
//   engine::TempIntArray ids(static_cast<int>(meshes.size()));
//   for (int i = 0; i < ids.length(); ++i) ids[i] = idOf(meshes[i]);
//   engine::parallelFor(ids.length(), 10, [&](int i) { bake(ids[i]); });
//   ids.dispose();
//
// A job must only read shared data (or write its own index's slot): there are no
// locks around it. An exception thrown by a job is rethrown by parallelFor once the
// other batches have stopped.

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

// Runs job(i) once for every i in [0, count), handing each worker a batch of at
// most `batchSize` consecutive indices at a time (1 when batchSize < 1), and
// returns when every index has run. A count of 0 or less runs nothing.
void parallelFor(int count, int batchSize, const std::function<void(int index)>& job);

// How many threads take part in parallelFor (the calling one included).
int jobWorkerCount();

// A temporary integer array handed to jobs: zero-filled at creation, released by
// dispose() (or when it goes out of scope). Reading it from many jobs at once is
// safe; each job may write only its own index.
class TempIntArray {
public:
    TempIntArray() = default;
    explicit TempIntArray(int length)
        : values_(static_cast<std::size_t>(length > 0 ? length : 0), 0), created_(true) {}

    int length() const { return static_cast<int>(values_.size()); }
    bool isCreated() const { return created_; }
    std::int32_t& operator[](int i) { return values_[static_cast<std::size_t>(i)]; }
    std::int32_t operator[](int i) const { return values_[static_cast<std::size_t>(i)]; }
    std::int32_t* data() { return values_.data(); }
    const std::int32_t* data() const { return values_.data(); }
    void dispose() {
        values_.clear();
        values_.shrink_to_fit();
        created_ = false;
    }

private:
    std::vector<std::int32_t> values_;
    bool created_ = false;
};

} // namespace engine
