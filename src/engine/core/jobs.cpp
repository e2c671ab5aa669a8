#include "engine/core/jobs.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace engine {

void parallelFor(int count, int batchSize, const std::function<void(int index)>& job) {
    if (count <= 0 || !job) {
        return;
    }
    const int grain = batchSize > 0 ? batchSize : 1;
    // The simple partitioner splits every range down to the grain, so no worker is
    // handed more than one batch at a time.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, count, static_cast<std::size_t>(grain)),
        [&job](const tbb::blocked_range<int>& range) {
            for (int i = range.begin(); i != range.end(); ++i) {
                job(i);
            }
        },
        tbb::simple_partitioner());
}

int jobWorkerCount() {
    return tbb::this_task_arena::max_concurrency();
}

} // namespace engine
