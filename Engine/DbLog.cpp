// The log file of a database: names, header and record layouts, appending before-images, completing and resetting.
/*
** THE LOG OF A DATABASE
**
** LAYOUT
**
**   0     512 bytes   header (vl_log_header)
**   512   records, each 56 bytes; an "rw" record is followed by the page's before-image
**
** STATES (of the header on disk)
**
**   BAD (in progress) --complete--> -OK (stamp T) --reset--> BAD
**
** INVARIANTS
**
**   1. The database file is written by a commit only while the header on disk is "-OK"
**      and synced, with the same stamp as the database header's dirty mark.
**   2. Records are written at the log's own end position, never at the file's: a
**      failed write leaves the next attempt where it was.
**   3. The file is never shortened; bytes after the end record are stale and never read.
**   4. The in-memory header changes only after its write and sync succeeded.
**   5. Records are gathered in memory and written in larger transfers; all of them are
**      in the file before the end record, and a failed transfer keeps them gathered.
*/
#include "Engine/DbLog.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>

#include "Engine/DbHeader.h"
#include "Engine/DbPage.h"
#include "Engine/VLDB.h"
#include "Engine/uc_path.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"

namespace vl_vlt {

namespace {

constexpr const char k_cookie[] = "DALMARCO LABS HEAP FILE LOG";
constexpr const char k_tag[] = "TaggY";
// Records are gathered in memory up to this many bytes before they are written: the
// database file is untouched until the log is complete, so none is needed earlier.
constexpr size_t k_pending_bytes = 256 * 1024;

void put32(unsigned char* at, vl4u value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

vl4u get32(const unsigned char* at)
{
    return vl4u(at[0]) | vl4u(at[1]) << 8 | vl4u(at[2]) << 16 | vl4u(at[3]) << 24;
}

void put16(unsigned char* at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

unsigned get16(const unsigned char* at) { return unsigned(at[0]) | unsigned(at[1]) << 8; }

// The text after the last '/', '\' or ':'.
const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    return base;
}

void write_all(storage_file& fd, const void* bytes, size_t n)
{
    if (fd.write(bytes, DWORD(n)) != n)
        throw vl_err_cant_write_to_file("Failed to write %d bytes to file.", int(n));
}

} // namespace

void vl_log_names(const char* pathname, char* path, char* db_name, char* log_name)
{
    if (std::strlen(pathname) >= 512)
        throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", pathname);
    std::strcpy(path, pathname);
    try {
        add_extension(path, 512, "log");
    } catch (const vl_err_invalid_pathname&) {
        throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", pathname);
    }
    const char* db_base = base_name(pathname);
    const char* log_base = base_name(path);
    if (std::strlen(db_base) >= LOG_NAME_FIELD || std::strlen(log_base) >= LOG_NAME_FIELD)
        throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", pathname);
    std::strcpy(db_name, db_base);
    std::strcpy(log_name, log_base);
}

// ---- header and records ----

void vl_log_header::fill(const char* db_name, const char* log_name)
{
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes + 32, k_cookie, sizeof k_cookie);
    set_state(false, 0);
    std::strncpy(reinterpret_cast<char*>(bytes + 72), db_name, LOG_NAME_FIELD - 1);
    std::strncpy(reinterpret_cast<char*>(bytes + 200), log_name, LOG_NAME_FIELD - 1);
    put32(bytes + 328, DB_PAGE_SIZE);
    put16(bytes + 332, 1);
    put16(bytes + 334, 2);
}

void vl_log_header::set_state(bool complete, vl4u stamp)
{
    std::memcpy(bytes + 60, complete ? "-OK" : "BAD", 4);
    put32(bytes + 64, complete ? 0 : 1);
    put32(bytes + 68, complete ? stamp : 0);
}

bool vl_log_header::is_valid() const
{
    return std::memcmp(bytes + 32, k_cookie, sizeof k_cookie) == 0 && get32(bytes + 328) == DB_PAGE_SIZE &&
           get16(bytes + 332) == 1 && get16(bytes + 334) == 2;
}

bool vl_log_header::in_progress() const { return get32(bytes + 64) != 0; }

vl4u vl_log_header::stamp() const { return get32(bytes + 68); }

void vl_log_record::fill(int kind, vl4u offset, vl4u size, vl4u old_size)
{
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes + 32, k_tag, sizeof k_tag);
    put32(bytes + 40, vl4u(kind));
    put32(bytes + 44, offset);
    put32(bytes + 48, size);
    put32(bytes + 52, old_size);
}

bool vl_log_record::is_valid() const
{
    return std::memcmp(bytes + 32, k_tag, sizeof k_tag) == 0 && kind() >= log_rw && kind() <= log_end;
}

int vl_log_record::kind() const { return int(get32(bytes + 40)); }
vl4u vl_log_record::offset() const { return get32(bytes + 44); }
vl4u vl_log_record::old_size() const { return get32(bytes + 52); }

// ---- the log ----

namespace {

// The temporary log of pathname: a new file of the temporary folder, prefixed with the
// database name; its full path is also the log name of the header.
void temporary_log_names(const char* pathname, char* path, char* db_name, char* log_name)
{
    const char* db_base = base_name(pathname);
    if (std::strlen(db_base) >= LOG_NAME_FIELD)
        throw vl_err_invalid_pathname("The pathname \"%s\" is too long.", pathname);
    const char* folder = _VKR_get_tmp_dir();
    if (!_VKR_get_tmp_filename(folder, db_base, path))
        throw vl_err_database_log("Database Log \"%s\" open/create error: \"%s\"", folder, system_error_text());
    if (std::strlen(path) >= LOG_NAME_FIELD) {
        _VKR_delete_file(path);
        throw vl_err_database_log("Database Log \"%s\" open/create error: \"%s\"", path,
                                  "the path of a temporary log must be shorter than 128 bytes");
    }
    std::strcpy(db_name, db_base);
    std::strcpy(log_name, path);
}

// The first characters of a temporary file's name that the prefix gives it (three
// characters, each of one or more bytes).
std::string temporary_prefix(const char* prefix)
{
    std::string out;
    int chars = 0;
    for (const char* p = prefix; *p; ++p) {
        bool lead = (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        if (lead && ++chars > 3)
            break;
        out += *p;
    }
    return out;
}

} // namespace

bool vl_log::find_temporary(const char* db_name, vl4u stamp, storage_file& log, vl_log_header& header)
{
    const std::string folder = _VKR_get_tmp_dir();
    const std::string prefix = temporary_prefix(db_name);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < 4 || name.substr(name.size() - 4) != ".tmp")
            continue;
        std::string path = folder + "/" + name;
        int kind = 0;
        if (!log.open_file(path.c_str(), storage_read_write, 0, &kind, nullptr, 0))
            continue;
        log.seek(0, 0);
        bool ours = log.read(header.bytes, sizeof header.bytes) == sizeof header.bytes && header.is_valid() &&
                    !header.in_progress() && header.stamp() == stamp && std::strcmp(header.db_name(), db_name) == 0 &&
                    std::strcmp(header.log_name(), path.c_str()) == 0;
        if (ours) {
            found = true;
            break;
        }
        log.close();
    }
    closedir(dir);
    return found;
}

vl_log* vl_log::create(VLDB* db, bool temporary)
{
    char db_name[LOG_NAME_FIELD];
    char log_name[LOG_NAME_FIELD];
    auto* log = new vl_log;
    log->db_ = db;
    // Room for every gathered record made now: a fault that logs a page allocates nothing.
    log->pending_.reserve(k_pending_bytes);
    try {
        if (temporary)
            temporary_log_names(db->pathname, log->path_, db_name, log_name);
        else
            vl_log_names(db->pathname, log->path_, db_name, log_name);
        int kind = 0;
        char text[512];
        if (!log->fd_.open_file(log->path_, storage_read_write | storage_create | storage_truncate, 0600, &kind, text,
                                sizeof text))
            throw vl_err_database_log("Database Log \"%s\" open/create error: \"%s\"", log->path_, text);
        log->header_.fill(db_name, log_name);
        log->write_header(log->header_);
        // A log whose name is not yet durable in its folder could vanish with a crash
        // while the database it guards is marked dirty.
        storage_sync_folder(log->path_);
    } catch (...) {
        if (log->fd_.is_open())
            log->fd_.remove();
        else if (temporary && log->path_[0])
            _VKR_delete_file(log->path_);
        delete log;
        throw;
    }
    return log;
}

vl_log::~vl_log() = default;

void vl_log::write_header(const vl_log_header& header)
{
    fd_.seek(0, 0);
    write_all(fd_, header.bytes, sizeof header.bytes);
    fd_.flush();
}

void vl_log::log_page(vl_page* page, bool is_new)
{
    if (!page->is_mapped())
        _VKR_assertion_violation("p->is_mapped()", __FILE__, __LINE__);
    if (page->get_lock() != LW)
        _VKR_assertion_violation("p->get_lock()==_Page::LW", __FILE__, __LINE__);
    if (page->get_db() != db_)
        _VKR_assertion_violation("p->get_db()==its_db", __FILE__, __LINE__);
    if (!header_.in_progress())
        _VKR_assertion_violation("header->in_progress()", __FILE__, __LINE__);
    vl_log_record record;
    size_t n = LOG_RECORD_SIZE;
    if (is_new) {
        vl4u old_size = page->get_offset();
        if (!old_size || old_size % DB_PAGE_SIZE)
            _VKR_assertion_violation("old_size && !(old_size % _VL_int::get_page_size())", __FILE__, __LINE__);
        record.fill(log_new, page->get_offset(), 0, old_size);
    } else {
        record.fill(log_rw, page->get_offset(), DB_PAGE_SIZE, 0);
        n += DB_PAGE_SIZE;
    }
    if (pending_.size() + n > k_pending_bytes)
        write_pending();
    pending_.insert(pending_.end(), record.bytes, record.bytes + LOG_RECORD_SIZE);
    if (!is_new) {
        page->set_logged_image(generation_, end_ + vl4u(pending_.size()));
        const auto* image = reinterpret_cast<const unsigned char*>(vl_alias_memory(page->get_buffer()));
        pending_.insert(pending_.end(), image, image + DB_PAGE_SIZE);
    }
}

void vl_log::mark_unchanged(const std::vector<vl_page*>& pages)
{
    // Images still gathered are compared in place; those already in the file are read back
    // in their file order, many a transfer.
    std::vector<std::pair<vl4u, vl_page*>> written;
    for (vl_page* page : pages) {
        page->set_unchanged(false);
        const vl4u at = page->logged_image(generation_);
        if (!at)
            continue;
        if (at < end_) {
            written.emplace_back(at, page);
            continue;
        }
        const size_t offset = at - end_;
        page->set_unchanged(offset + DB_PAGE_SIZE <= pending_.size() &&
                            std::memcmp(vl_alias_memory(page->get_buffer()), pending_.data() + offset, DB_PAGE_SIZE) == 0);
    }
    if (written.empty())
        return;
    std::sort(written.begin(), written.end());
    constexpr vl4u k_read_bytes = 1024 * 1024;
    std::vector<unsigned char> buffer(k_read_bytes);
    vl4u from = 0, got = 0;  // the buffer holds the file's bytes [from, from + got)
    try {
        for (const auto& [at, page] : written) {
            if (at < from || at + DB_PAGE_SIZE > from + got) {
                from = at;
                const vl4u want = std::min<vl4u>(k_read_bytes, end_ - at);
                fd_.seek(LONG(at), 0);
                got = fd_.read(buffer.data(), want);
                if (got < DB_PAGE_SIZE)
                    return;
            }
            page->set_unchanged(
                std::memcmp(vl_alias_memory(page->get_buffer()), buffer.data() + (at - from), DB_PAGE_SIZE) == 0);
        }
    } catch (...) {
        // The pages not compared stay changed; the next transfer seeks the log's end itself.
    }
}

void vl_log::write_pending()
{
    if (pending_.empty())
        return;
    fd_.seek(LONG(end_), 0);
    write_all(fd_, pending_.data(), pending_.size());
    end_ += vl4u(pending_.size());
    pending_.clear();
}

void vl_log::complete(vl4u stamp)
{
    if (!header_.in_progress())
        _VKR_assertion_violation("p!=in_progress()", __FILE__, __LINE__);
    if (!stamp)
        _VKR_assertion_violation("tstamp", __FILE__, __LINE__);
    vl_log_record end;
    end.fill(log_end, 0, 0, 0);
    write_pending();
    fd_.seek(LONG(end_), 0);
    write_all(fd_, end.bytes, sizeof end.bytes);
    vl_log_header done = header_;
    done.set_state(true, stamp);
    write_header(done);
    header_ = done;
}

void vl_log::reset()
{
    ++generation_;
    end_ = LOG_HEADER_SIZE;
    pending_.clear();
    if (header_.in_progress())
        return;  // the header on disk already says "BAD": the old records are never read
    vl_log_header fresh = header_;
    fresh.set_state(false, 0);
    write_header(fresh);
    header_ = fresh;
}

void vl_log::close(bool delete_file)
{
    if (delete_file || header_.in_progress())
        fd_.remove();
    else
        fd_.close();
}

} // namespace vl_vlt
