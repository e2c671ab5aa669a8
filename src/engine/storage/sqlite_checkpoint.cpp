#include "engine/storage/sqlite_checkpoint.hpp"

#include "engine/storage/sqlite_handles.hpp"

namespace engine::sqlite {

BackgroundCheckpoint::BackgroundCheckpoint(sqlite3* db, std::filesystem::path file, int pages)
    : db_(db), file_(std::move(file)), pages_(pages > 0 ? pages : 1) {
    worker_ = std::thread([this] { run(); });
    // The hook replaces SQLite's automatic checkpoint.
    sqlite3_wal_hook(db_, &BackgroundCheckpoint::onCommit, this);
}

BackgroundCheckpoint::~BackgroundCheckpoint() {
    sqlite3_wal_hook(db_, nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

int BackgroundCheckpoint::onCommit(void* self, sqlite3* /*db*/, const char* /*schema*/, int pages) {
    auto* me = static_cast<BackgroundCheckpoint*>(self);
    if (pages >= me->pages_) {
        {
            std::lock_guard lock(me->mutex_);
            me->asked_ = true;
        }
        me->wake_.notify_one();
    }
    return SQLITE_OK;
}

void BackgroundCheckpoint::run() {
    Db own;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            running_ = false;
            idle_.notify_all();
            wake_.wait(lock, [this] { return asked_ || stop_; });
            if (stop_) {
                return;
            }
            asked_ = false;
            running_ = true;
        }
        if (!own) {
            sqlite3* raw = nullptr;
            // Never creates the file: the store's connection has it open already.
            const int rc = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
            own.reset(raw);
            if (rc != SQLITE_OK) {
                own.reset();
                continue; // tried again at the next full log
            }
            // Its close must never be the one that checkpoints and removes the log.
            sqlite3_db_config(own.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            // A connection learns that the file keeps a log when it first reads it.
            if (sqlite3_exec(own.get(), "PRAGMA schema_version", nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
                own.reset();
                continue;
            }
        }
        // A busy or full disk leaves the log as it is; the next full log tries again.
        sqlite3_wal_checkpoint_v2(own.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        ++done_;
    }
}

std::uint64_t BackgroundCheckpoint::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void BackgroundCheckpoint::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !asked_ && !running_; });
}

} // namespace engine::sqlite
