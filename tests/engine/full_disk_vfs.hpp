/*
 * Passes SQLite's file operations on to the file system that was the default at construction,
 * refusing writes and size hints while the switch is on. Opening a file puts the real handle
 * behind a small record and gives SQLite a table of forwarding functions, which find the real
 * handle through that record. SQLite keeps pointers to this object and to its table, so
 * connections must be closed before it is destroyed. Only one may live at a time, because the
 * forwarding functions reach the switch through a single static pointer.
 */
#pragma once
// An SQLite file system over the ordinary one whose writes can be made to fail as on
// a full disk. Installed as the default while it lives, so every connection opened
// meanwhile goes through it.

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace test_vfs {

class FullDisk {
public:
    FullDisk() {
        base_ = sqlite3_vfs_find(nullptr);
        // Copying the base keeps its other entries, such as deleting files and resolving paths;
        // only opening is replaced.
        vfs_ = *base_;
        vfs_.zName = "mazewing-full-disk";
        // SQLite allocates this many bytes for each file, so there must be room for the record and
        // the base's own file structure behind it.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &FullDisk::open;
        self() = this;
        // The 1 makes it the default, for connections that name no file system.
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FullDisk() {
        sqlite3_vfs_unregister(&vfs_);
        // Registering the base again with 1 makes sure that it, and no other registered file
        // system, is the default afterwards.
        sqlite3_vfs_register(base_, 1);
        self() = nullptr;
    }
    // SQLite holds the address of the member `vfs_`, and `pAppData` points back to this object; a
    // copy would still refer to the original.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // While full, every write and every growth of a file fails with SQLITE_FULL.
    void setFull(bool full) { full_ = full; }
    // Counts refused calls to `xWrite`; a refused size hint is not included.
    int failedWrites() const { return failed_; }

private:
    struct File {
        sqlite3_file base; // first: SQLite sees a File as an sqlite3_file
        sqlite3_file* real;
    };

    // The lambdas below must convert to C function pointers and so cannot capture; this is their
    // way to the object.
    static FullDisk*& self() {
        static FullDisk* instance = nullptr;
        return instance;
    }
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out) {
        auto* d = static_cast<FullDisk*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        // The real handle lies in SQLite's own allocation right after the record, so it is never
        // freed separately.
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
        file->base.pMethods = nullptr;
        const int rc = d->base_->xOpen(d->base_, name, file->real, flags, out);
        // SQLite calls `xClose` after a failed open if the methods are set. Ours therefore stay
        // null when the real ones do, and are installed when the real file needs closing, whatever
        // `rc` says.
        if (file->real->pMethods == nullptr) {
            return rc;
        }
        // Same version as the real methods, so SQLite asks only for what they offer.
        d->methods_ = *file->real->pMethods;
        // Each function looks up the real methods through its argument, so one table serves all
        // open files.
        d->methods_.xClose = [](sqlite3_file* x) {
            const int r = real(x)->pMethods->xClose(real(x));
            x->pMethods = nullptr;
            return r;
        };
        d->methods_.xRead = [](sqlite3_file* x, void* p, int n, sqlite3_int64 at) {
            return real(x)->pMethods->xRead(real(x), p, n, at);
        };
        d->methods_.xWrite = [](sqlite3_file* x, const void* p, int n, sqlite3_int64 at) {
            // Refused before the real file is touched, so no part of the data lands. Reads, syncs
            // and truncation still go through while full.
            if (self()->full_) {
                ++self()->failed_;
                return SQLITE_FULL;
            }
            return real(x)->pMethods->xWrite(real(x), p, n, at);
        };
        d->methods_.xTruncate = [](sqlite3_file* x, sqlite3_int64 size) {
            return real(x)->pMethods->xTruncate(real(x), size);
        };
        d->methods_.xSync = [](sqlite3_file* x, int syncFlags) {
            return real(x)->pMethods->xSync(real(x), syncFlags);
        };
        d->methods_.xFileSize = [](sqlite3_file* x, sqlite3_int64* size) {
            return real(x)->pMethods->xFileSize(real(x), size);
        };
        d->methods_.xLock = [](sqlite3_file* x, int level) {
            return real(x)->pMethods->xLock(real(x), level);
        };
        d->methods_.xUnlock = [](sqlite3_file* x, int level) {
            return real(x)->pMethods->xUnlock(real(x), level);
        };
        d->methods_.xCheckReservedLock = [](sqlite3_file* x, int* out2) {
            return real(x)->pMethods->xCheckReservedLock(real(x), out2);
        };
        d->methods_.xFileControl = [](sqlite3_file* x, int op, void* arg) {
            // A full disk cannot grow a file in advance either.
            if (op == SQLITE_FCNTL_SIZE_HINT && self()->full_) {
                return SQLITE_FULL;
            }
            return real(x)->pMethods->xFileControl(real(x), op, arg);
        };
        d->methods_.xSectorSize = [](sqlite3_file* x) {
            return real(x)->pMethods->xSectorSize(real(x));
        };
        d->methods_.xDeviceCharacteristics = [](sqlite3_file* x) {
            return real(x)->pMethods->xDeviceCharacteristics(real(x));
        };
        // The shared-memory calls, used by write-ahead logging, exist from version 2 and the
        // memory-mapping calls from version 3. An older table may end before these fields, so they
        // are set only when the real one offers them.
        if (d->methods_.iVersion >= 2) {
            d->methods_.xShmMap = [](sqlite3_file* x, int page, int size, int extend,
                                     void volatile** p) {
                return real(x)->pMethods->xShmMap(real(x), page, size, extend, p);
            };
            d->methods_.xShmLock = [](sqlite3_file* x, int offset, int n, int lockFlags) {
                return real(x)->pMethods->xShmLock(real(x), offset, n, lockFlags);
            };
            d->methods_.xShmBarrier = [](sqlite3_file* x) {
                real(x)->pMethods->xShmBarrier(real(x));
            };
            d->methods_.xShmUnmap = [](sqlite3_file* x, int deleteFlag) {
                return real(x)->pMethods->xShmUnmap(real(x), deleteFlag);
            };
        }
        if (d->methods_.iVersion >= 3) {
            d->methods_.xFetch = [](sqlite3_file* x, sqlite3_int64 at, int n, void** p) {
                return real(x)->pMethods->xFetch(real(x), at, n, p);
            };
            d->methods_.xUnfetch = [](sqlite3_file* x, sqlite3_int64 at, void* p) {
                return real(x)->pMethods->xUnfetch(real(x), at, p);
            };
        }
        file->base.pMethods = &d->methods_;
        return rc;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
    // Atomic so that a test can flip the switch while another thread uses a connection.
    std::atomic<bool> full_{false};
    std::atomic<int> failed_{0};
};

} // namespace test_vfs
