#pragma once
// Stand-in for the few Win32 names the core's shared headers still reach for, so the
// codecs build on the host until those headers stop including windows.h. Nothing here is
// called by the code the host build runs.

#include <cstdint>

using DWORD = uint32_t;  // as the LZMA SDK defines it on other systems
using HMODULE = void*;
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr unsigned CP_UTF8 = 65001;
inline HMODULE GetModuleHandleW(const wchar_t*) { return nullptr; }
inline DWORD FormatMessageW(DWORD, const void*, DWORD, DWORD, wchar_t*, DWORD, void*) { return 0; }
inline void* LocalFree(void*) { return nullptr; }
inline int WideCharToMultiByte(unsigned, DWORD, const wchar_t*, int, char*, int, const char*, int*) { return 0; }
inline int MultiByteToWideChar(unsigned, DWORD, const char*, int, wchar_t*, int) { return 0; }
