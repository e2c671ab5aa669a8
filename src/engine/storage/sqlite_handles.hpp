#pragma once
// Owning handles for SQLite connections and statements, shared by the engine modules
// that keep files in SQLite (the stored prefs, analytics). Those modules link SQLite
// themselves; game code never includes this header.

#include <sqlite3.h>

#include <memory>

namespace engine::sqlite {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

} // namespace engine::sqlite
