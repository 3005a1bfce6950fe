// Path services of the engine: full path, last component, log-file extension, modes, temporary files.
#pragma once
#include <cstddef>

extern "C" {

// Replaces path (a buffer of at least 512 bytes) by its absolute, lexically cleaned form.
// Letters keep their case and links are not resolved: one file keeps one name.
void _VKR_get_full_path(char* path);
// Replaces path by its last component (the text after the last "/").
void _VKR_get_short_path(char* path);
// ASCII letters made upper case, in place.
void _VKR_uppercase(char* text);
// -1 when the file's attributes cannot be read, 0444 when it is read-only, else 0666.
int _VKR_get_mode(const char* path);
// Non-zero when the file was deleted.
int _VKR_delete_file(const char* path);
// The temporary folder without a final "/", asked once.
const char* _VKR_get_tmp_dir();
// Creates a new empty file (mode 0600) in folder and stores its name in name, a buffer
// of MAX_PATH bytes; 0 on failure.
unsigned _VKR_get_tmp_filename(const char* folder, const char* prefix, char* name);
}

namespace vl_vlt {

// Room _VKR_get_full_path needs in its buffer.
constexpr size_t vl_full_path_size = 512;

// The text after the last "/" of path, or path itself.
void last_component(char* destination, size_t size, const char* path);
// Appends "." and extension; with VL_FATFS set, an extension among the last four
// characters (never the first character) is replaced instead. Throws when the result
// does not fit.
void add_extension(char* path, size_t size, const char* extension);

}  // namespace vl_vlt
