#pragma once
// Checkpoints of a write-ahead log on a thread of their own. SQLite's automatic
// checkpoint runs inside the commit that fills the log past its limit and syncs the
// disk twice there; a game commits once a frame, so that frame would wait for the
// disk. Here the commit only wakes a worker, which copies the log into the file with
// its own connection (a passive checkpoint: it never waits for, nor blocks, the
// game's connection). A crash during it loses nothing: the log still holds every
// commit until the file has it.
//
// Owned by the store beside its connection and declared after it, so that the worker
// stops before the connection closes (the last close checkpoints as before).

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

namespace engine::sqlite {

class BackgroundCheckpoint {
public:
    // Takes over the checkpoints of `db`, open on `file` in WAL mode: once a commit
    // leaves `pages` or more pages in the log, the worker checkpoints.
    BackgroundCheckpoint(sqlite3* db, std::filesystem::path file, int pages = 1000);
    ~BackgroundCheckpoint();
    BackgroundCheckpoint(const BackgroundCheckpoint&) = delete;
    BackgroundCheckpoint& operator=(const BackgroundCheckpoint&) = delete;

    // Checkpoints done so far (for tests and benchmarks).
    std::uint64_t done() const;
    // Waits until no checkpoint is asked for or running.
    void waitIdle();

private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int pages);
    void run();

    sqlite3* db_;
    std::filesystem::path file_;
    int pages_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool asked_ = false;
    bool running_ = false;
    bool stop_ = false;
    std::uint64_t done_ = 0;
    std::thread worker_;
};

} // namespace engine::sqlite
