// Per-user typed settings with registry semantics. On Windows they are the
// registry itself (HKEY_CURRENT_USER\<key>); the rest of this note is the
// Linux store.
//
// A key such as "SOFTWARE\\Maker\\Product" maps to the folder
// $XDG_CONFIG_HOME/Maker/Product/ (default ~/.config; the leading "SOFTWARE"
// is dropped), whose file "settings" holds one typed value per name:
//     flags=dword:00000005
//     name=sz:some text
// Reading succeeds only for a well-formed file holding the name with the
// asked type; anything else (no file, no value, other type, a corrupt file)
// fails and the caller keeps its defaults. Writing keeps the other values,
// creates the folders, and replaces the file atomically (temporary file,
// then rename), so a crash never leaves a half-written store.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SETTINGS_VALUE_DWORD = 4;  // the registry's REG_DWORD tag
constexpr int SETTINGS_VALUE_SZ = 1;     // REG_SZ

bool platform_settings_read_dword(const char* key, const char* name, uint32_t* value);
bool platform_settings_write_dword(const char* key, const char* name, uint32_t value);

// The store's file for a key; false if no folder can be found. (Windows:
// the key's full registry name.)
bool platform_settings_path(const char* key, char* out, int outSize);

// Checks a store file's text as the reader does: the number of values it
// holds, or -1 when it is corrupt. Linux store only.
int platform_settings_parse(const char* data, size_t size);
