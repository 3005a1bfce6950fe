// The log of a database opened for update: before-images of the pages a transaction changed, and its file format.
#pragma once

#include <vector>
#include <cstddef>

#include "Engine/DbRelativeOffset.h"
#include "Engine/storage.h"

namespace vl_vlt {

class VLDB;
class vl_page;

constexpr size_t LOG_HEADER_SIZE = 512;
constexpr size_t LOG_RECORD_SIZE = 56;
constexpr size_t LOG_NAME_FIELD = 128;

enum vl_log_record_kind { log_rw = 1, log_new = 2, log_end = 3 };

// The path of a database's log ("<pathname>.log", VL_FATFS replacing a short extension)
// in path (512 bytes) and the two base names the header holds; a pathname that cannot
// take them raises vl_err_invalid_pathname "The pathname \"%s\" is too long.".
void vl_log_names(const char* pathname, char* path, char* db_name, char* log_name);

// The 512-byte header: cookie at 32, state "BAD"/"-OK" at 60, in-progress at 64, stamp at
// 68, the names at 72 and 200, page size at 328, format 1.2 at 332.
struct vl_log_header {
    unsigned char bytes[LOG_HEADER_SIZE];

    void fill(const char* db_name, const char* log_name);
    void set_state(bool complete, vl4u stamp);
    bool is_valid() const;
    bool in_progress() const;
    vl4u stamp() const;
    const char* db_name() const { return reinterpret_cast<const char*>(bytes + 72); }
    const char* log_name() const { return reinterpret_cast<const char*>(bytes + 200); }
};

// One 56-byte record: tag "TaggY" at 32, kind at 40, offset at 44, size at 48, old size at 52.
struct vl_log_record {
    unsigned char bytes[LOG_RECORD_SIZE];

    void fill(int kind, vl4u offset, vl4u size, vl4u old_size);
    bool is_valid() const;
    int kind() const;
    vl4u offset() const;
    vl4u old_size() const;
};

// The log file of one database. Records go from offset 512 on; the header tells whether
// they form a complete commit record and with which stamp.
class vl_log {
public:
    // A new, truncated log beside db's file, its header written and synced together with
    // the folder that holds it. A temporary log (for a database in a compound storage) is
    // a new file of the engine's temporary folder named after the database, whose full
    // path the header holds.
    static vl_log* create(VLDB* db, bool temporary);
    // The complete temporary log of the database named db_name whose interrupted commit
    // has stamp, in log (opened, positioned after the header); false when there is none.
    static bool find_temporary(const char* db_name, vl4u stamp, storage_file& log, vl_log_header& header);
    ~vl_log();
    vl_log(const vl_log&) = delete;
    vl_log& operator=(const vl_log&) = delete;

    // Appends a "new" record (old size = the database size) or an "rw" record with the
    // page's present contents; nothing is synced.
    void log_page(vl_page* page, bool is_new);
    // Marks unchanged each of the pages that holds again the before-image this transaction
    // logged for it; a page without one, or whose image cannot be read back, stays changed.
    void mark_unchanged(const std::vector<vl_page*>& pages);
    // The end record, then the header "-OK" with stamp; synced.
    void complete(vl4u stamp);
    // The header "BAD" again; the next record goes to offset 512. Synced when it changed
    // something on disk.
    void reset();
    // Closes the file; deletes it when asked or when it holds no complete commit record.
    void close(bool delete_file);

    bool in_progress() const { return header_.in_progress(); }
    const char* path() const { return path_; }

private:
    vl_log() = default;
    void write_header(const vl_log_header& header);
    // The records gathered since the last transfer, written at the log's end.
    void write_pending();

    VLDB* db_ = nullptr;
    storage_file fd_;
    vl_log_header header_{};
    char path_[512] = {};
    vl4u end_ = LOG_HEADER_SIZE;  // where the next gathered record goes in the file
    std::vector<unsigned char> pending_;  // records not yet written, in order
    // Counts the transactions the log has recorded (each reset starts one), so that a page's
    // image position from an earlier one is never taken for this one's.
    vl4u generation_ = 1;
};

} // namespace vl_vlt
