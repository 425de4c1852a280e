// A stand-in for the archiver whose one delay-loaded import names a function kernel32 does
// not have: calling it goes through the archiver's own resolver (program/delay_load_x86.cpp),
// which must end the process with the exit code for "could not run". Started by
// program_test.cpp.
#include <windows.h>

namespace {

struct DelayEntry {
    const char* dll;
    const char* name;
    void** slot;
};

void* slot = nullptr;

}  // namespace

// The table make-delay-imports.sh makes for the archiver, with one row of our own.
extern "C" const DelayEntry tolvane_delay_entries[] = {{"kernel32.dll", "TolvaneNoSuchFunction", &slot}};

extern "C" void* __cdecl TolvaneResolveDelayed(unsigned index);

int main() {
    TolvaneResolveDelayed(0);
    return 99;  // the resolver came back: it must not
}
