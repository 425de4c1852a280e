// The resolver of the 32-bit build's delay-loaded imports (see make-delay-imports.sh,
// which makes their stubs and table): the first call of an import loads its DLL, looks
// the function up and puts it in the import's slot, where later calls find it.
#include <windows.h>

#include "archiver/program/front_end.h"

namespace {

struct DelayEntry {
    const char* dll;
    const char* name;
    void** slot;
};

}  // namespace

extern "C" const DelayEntry tolvane_delay_entries[];

// Called by the stub with the import's row. The DLL comes from the system folder only
// (main.cpp set the search so); LoadLibrary counts a DLL loaded twice once more, never
// twice over, so two threads racing here both get the same function.
extern "C" void* __cdecl TolvaneResolveDelayed(unsigned index) {
    const DelayEntry& entry = tolvane_delay_entries[index];
    const HMODULE module = ::LoadLibraryA(entry.dll);
    void* function = module ? reinterpret_cast<void*>(::GetProcAddress(module, entry.name)) : nullptr;
    // A system DLL without a function the program was linked against: there is nothing
    // to call and nothing sensible to return to, and a box would stop an unattended run.
    // The exit code says the program could not run, not that some entries failed.
    if (!function) {
        ::OutputDebugStringA("tolvane_unpack: a system function is missing: ");
        ::OutputDebugStringA(entry.name);
        ::ExitProcess(tolvane::archiver::program::kExitCannotRun);
    }
    ::InterlockedExchangePointer(entry.slot, function);
    return function;
}
