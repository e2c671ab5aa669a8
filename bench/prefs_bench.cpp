// What a stored-setting write and read cost: the game writes a few keys on a pickup
// and reads several on every screen it opens.

#include "engine/storage/prefs_store.hpp"
#include "game/state/secure_prefs.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using game::SecurePrefs;

// Accesses between two commits, that is within one frame: a busy moment (a purchase
// writes a handful of keys, a screen opening reads a handful).
constexpr int AccessesPerCommit = 8;

class SqliteStore {
public:
    SqliteStore() {
        dir_ = fs::temp_directory_path() / ("mazewing-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        store_ = engine::openSqlitePrefs(dir_ / "prefs.db");
        engine::installPrefs(store_.get());
    }
    ~SqliteStore() {
        engine::installPrefs(nullptr);
        store_.reset();
        fs::remove_all(dir_);
    }
    engine::PrefsStore& store() { return *store_; }

private:
    fs::path dir_;
    std::unique_ptr<engine::PrefsStore> store_;
};

class MemoryStore {
public:
    MemoryStore() : store_(engine::makeMemoryPrefs()) { engine::installPrefs(store_.get()); }
    ~MemoryStore() { engine::installPrefs(nullptr); }
    engine::PrefsStore& store() { return *store_; }

private:
    std::unique_ptr<engine::PrefsStore> store_;
};

// Twenty-odd keys in the store, as in a real save.
void fill() {
    for (int i = 0; i < 24; ++i) {
        SecurePrefs::SetInt("Key" + std::to_string(i), i);
    }
}

template <typename Store> void SetInt(benchmark::State& state) {
    Store s;
    fill();
    s.store().commit();
    int n = 0;
    for (auto _ : state) {
        SecurePrefs::SetInt("Coin", n);
        if (++n % AccessesPerCommit == 0) {
            s.store().commit();
        }
    }
    s.store().commit();
    state.SetItemsProcessed(state.iterations());
}

template <typename Store> void GetInt(benchmark::State& state) {
    Store s;
    fill();
    SecurePrefs::SetInt("Coin", 1234);
    s.store().commit();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SecurePrefs::GetInt("Coin", 0));
        if (++n % AccessesPerCommit == 0) {
            s.store().commit();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void SqliteCommitOfOneSet(benchmark::State& state) {
    SqliteStore s;
    fill();
    s.store().commit();
    int n = 0;
    for (auto _ : state) {
        SecurePrefs::SetInt("Coin", ++n);
        s.store().commit();
    }
}

// A commit every frame for 20,000 frames, as a long level does: the slowest commit
// and how many took over 2 ms (a frame that waits for the disk).
void SqliteCommitsOfManyFrames(benchmark::State& state) {
    constexpr int Frames = 20000;
    SqliteStore s;
    fill();
    s.store().commit();
    double slowest = 0.0;
    double over2ms = 0.0;
    int n = 0;
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            SecurePrefs::SetInt("Coin", ++n);
            const auto t0 = std::chrono::steady_clock::now();
            s.store().commit();
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - t0)
                                  .count();
            slowest = std::max(slowest, ms);
            over2ms += ms > 2.0 ? 1.0 : 0.0;
        }
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["over_2ms"] =
        benchmark::Counter(over2ms / static_cast<double>(state.iterations()));
}

BENCHMARK(SetInt<SqliteStore>)->Name("SetInt/sqlite");
BENCHMARK(GetInt<SqliteStore>)->Name("GetInt/sqlite");
BENCHMARK(SqliteCommitOfOneSet)->Name("SetInt+commit/sqlite");
BENCHMARK(SqliteCommitsOfManyFrames)
    ->Name("CommitEveryFrame/sqlite")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(SetInt<MemoryStore>)->Name("SetInt/memory");
BENCHMARK(GetInt<MemoryStore>)->Name("GetInt/memory");

} // namespace
