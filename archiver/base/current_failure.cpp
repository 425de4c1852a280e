#include "archiver/base/current_failure.h"

#include <exception>
#include <new>
#include <string>

namespace tolvane::archiver {

Failure CurrentFailure() {
    try {
        throw;
    } catch (const UnpackError& error) {
        return error.failure();
    } catch (const std::bad_alloc&) {
        return {.kind = FailureKind::NoMemory};
    } catch (const std::exception& error) {
        // The standard library's messages are ASCII; any other byte is kept as Latin-1.
        std::wstring what;
        for (const char* c = error.what(); *c != '\0'; ++c)
            what += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        return {.kind = FailureKind::Unexpected, .name = std::move(what)};
    } catch (...) {
        return {.kind = FailureKind::UnknownException};
    }
}

}  // namespace tolvane::archiver
