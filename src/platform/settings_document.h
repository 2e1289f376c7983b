// The operations on a settings document (platform/settings.h) that the
// store's reads and changes share: key paths in their canonical form, keys
// and values found ignoring ASCII case. The parser and the writer of the
// text form (settings_Parse, settings_Format) are declared in settings.h.
#pragma once
#include "platform/settings.h"

#include <string>
#include <string_view>

namespace platform {

bool equalNoCase(std::string_view a, std::string_view b);
// Registry paths tolerate doubled, leading and trailing separators; this
// gives the one canonical form. Elements holding control characters are
// refused: the file keeps one key per line.
bool normalisePath(std::string_view path, std::string& out);
bool validName(std::string_view name);
SettingsKey* findKey(SettingsDocument& doc, std::string_view path);
// The key, made with every key above it where missing.
SettingsKey& ensureKey(SettingsDocument& doc, const std::string& path);
SettingValue* findValue(SettingsKey& key, std::string_view name);
// Sets a value, replacing one of the same name.
void putValue(SettingsKey& key, std::string_view name, SettingValue value);
// Whether path is a key below parent (any key is below the root, "").
bool isBelow(std::string_view path, std::string_view parent);

} // namespace platform
