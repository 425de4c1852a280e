#include "archiver/output/path_key.h"

#include <windows.h>

namespace tolvane::archiver::output {

std::wstring PathKey(std::wstring_view relative) {
    if (relative.empty()) return {};
    // Without LCMAP_LINGUISTIC_CASING the mapping follows the file system's rules, not a
    // language's (no Turkish dotless i), over all of Unicode rather than ASCII alone.
    const int size = static_cast<int>(relative.size());
    std::wstring key(relative.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, relative.data(), size, key.data(), size,
                                       nullptr, nullptr, 0);
    if (length != size) return std::wstring(relative);  // upper case never changes the length
    return key;
}

}  // namespace tolvane::archiver::output
