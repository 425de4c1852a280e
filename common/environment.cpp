#include "common/environment.h"

#include <windows.h>

namespace tolvane {

std::wstring EnvironmentVariable(const wchar_t* name) {
    // The value may change between the calls (another thread): asked again until it fits.
    std::wstring value;
    for (DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0); size > 0;) {
        value.resize(size);
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
        if (length < size) {
            value.resize(length);
            return value;
        }
        size = length;
    }
    return {};
}

}  // namespace tolvane
