// tolvane_unpack: the archiver Tolvane starts for each input, as
//   tolvane_unpack.exe -min -e -o "input"
// in the folder to unpack into. A GUI-subsystem program, so no console window flashes
// up when it starts; see front_end.h for the switches and exit codes.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "archiver/front_end.h"

namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t** argv) const { ::LocalFree(argv); }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreeDeleter> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < count; ++i) args.emplace_back(argv.get()[i]);
    return tolvane::unpack::RunFrontEnd(args);
}
