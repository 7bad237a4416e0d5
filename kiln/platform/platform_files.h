// File queries that the layers above need without including POSIX headers.
#pragma once
#include <cstdint>

// The file's last-modification time in nanoseconds since the epoch, or 0
// when the file cannot be examined (missing, no permission). Nanoseconds
// rather than seconds so that two saves within one second still differ.
int64_t platform_file_mtime(const char* path);

// Makes name absolute against the current working directory and normalises
// it ("." and ".." segments, repeated slashes) without requiring the file to
// exist. False when it does not fit outSize (out is then "").
bool platform_full_path(const char* name, char* out, int outSize);

// Reads a whole regular file of at most maxBytes into a malloc'd buffer one
// byte longer (a NUL follows the data), which the caller frees. The file is
// opened without blocking: a named pipe, a device or a folder in its place is
// unreadable (false) instead of stopping the program on the open or the read.
bool platform_read_regular_file(const char* path, long maxBytes, char** data, long* size);

// Folder operations of the world export (errno tells why one failed).
// True when files may be created in the folder.
bool platform_folder_writable(const char* path);
// Creates a new folder named by pattern with its last six characters
// ("XXXXXX") replaced so that the name is new; pattern receives the name. The
// folder gets the permissions of any new folder (not private to the user).
bool platform_make_unique_folder(char* pattern);
// Swaps the names of two existing folders, so that neither name is ever
// missing where the system allows (Linux); on Windows in three renames.
bool platform_exchange_folders(const char* a, const char* b);
