// The two programs as the user gets them in dist/: what Explorer shows of them (version
// resource, icon) and what their manifests declare to Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/handles.h"
#include "common/version.h"
#include "tests/support/canvas.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Canvas;
using testing::Utf8;

// Reads the built programs in dist/ as data and compares their version resource, icon group and
// manifest with what the table kPrograms and common/version.h state. The parameterised tests run
// once for each row of that table; the last test takes the rows together, because it compares the
// icons with one another. The icon and manifest tests open the file through OpenResources and copy
// what they need out of it with ResourceBytes, while the version test goes through the version API
// by path. Nothing is built or launched here, so dist/ must be filled before the tests run.
struct Shipped {
    const wchar_t* file;
    const wchar_t* description;
    const wchar_t* internalName;
    bool commonControls6;  // the program's manifest asks for version 6 of the common controls
};

// The order matters: the instantiation below names the row at index 0 Tolvane and any other
// Archiver. A third row would give two tests the same name until that naming is extended.
const Shipped kPrograms[] = {
    {L"Tolvane.exe", L"Tolvane", L"Tolvane", true},
    {L"Winzip32.exe", L"Tolvane archiver (zip and uuencode)", L"tolvane_unpack", false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Shipped.
// Without it a failing parameter would be printed as a dump of the struct's bytes, which are
// mostly pointers.
void PrintTo(const Shipped& program, std::ostream* out) { *out << Utf8(program.file); }

// Goes by the test program's own folder, not the current directory, so the tests can be started
// from anywhere as long as dist/ lies beside that folder.
std::wstring ShippedPath(const wchar_t* file) { return testing::ProgramDir() + L"\\..\\dist\\" + file; }

std::wstring VersionText(DWORD mostSignificant, DWORD leastSignificant) {
    return std::to_wstring(HIWORD(mostSignificant)) + L"." + std::to_wstring(LOWORD(mostSignificant)) + L"." +
           std::to_wstring(HIWORD(leastSignificant)) + L"." + std::to_wstring(LOWORD(leastSignificant));
}

struct LibraryDeleter {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using ResourceModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryDeleter>;

// Mapped as a data file, the program's entry point is not run and its imports are not resolved;
// only its resources can be used through the handle. The result is null when the file can't be
// opened, which callers assert on first.
ResourceModule OpenResources(const std::wstring& path) {
    return ResourceModule(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

// Returns a copy, so the bytes outlive the module. A missing resource and one that can't be locked
// both come back as an empty string. The length is passed explicitly because icon data contains
// zero bytes, at which a plain C string would end.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    const HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return {};
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return bytes ? std::string(bytes, ::SizeofResource(module, found)) : std::string();
}

// The last parameter carries the address of the caller's LPCWSTR through the enumeration.
BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
    *reinterpret_cast<LPCWSTR*>(first) = name;
    // Ends the enumeration after one name; returning TRUE would let later groups overwrite the
    // first.
    return FALSE;
}

// The first icon group, the one Explorer shows for the file.
LPCWSTR FirstIconGroup(HMODULE module) {
    // Stays null when the module has no icon group, since the callback is then not called.
    LPCWSTR first = nullptr;
    ::EnumResourceNamesW(module, RT_GROUP_ICON, TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
    return first;
}

#pragma pack(push, 2)
// The layout of one entry in an RT_GROUP_ICON resource, read straight from the file's bytes. The
// packing of 2 keeps it at 14 bytes; with default alignment the DWORD would round it up to 16, and
// every entry after the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    // The id of the RT_ICON resource holding this image. An .ico file has a 4-byte file offset
    // here instead, so this struct doesn't fit one.
    WORD id;
};
// Precedes the entries and takes 6 bytes, so a group of 8 images is 6 + 8 * 14 = 118 bytes long.
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// Builds an icon from a single RT_ICON image, at size x size pixels. The result is null when the
// id isn't in the module or the bits can't be turned into an icon. The bits are held in a
// non-const string because the API takes a pointer to mutable bytes.
OwnedIcon IconImage(HMODULE module, WORD id, int size) {
    std::string bits = ResourceBytes(module, MAKEINTRESOURCEW(id), RT_ICON);
    if (bits.empty()) return nullptr;
    return OwnedIcon(::CreateIconFromResourceEx(reinterpret_cast<BYTE*>(bits.data()), static_cast<DWORD>(bits.size()),
                                                TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR));
}

int IconWidth(HICON icon) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return 0;
    // GetIconInfo hands out new bitmaps that the caller must delete; these two owners do so on
    // return.
    const GdiObject colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    return bitmap.bmWidth;
}

class ShippedProgramTest : public ::testing::TestWithParam<Shipped> {};

TEST_P(ShippedProgramTest, VersionResourceNamesTheProductAndTheShippedFile) {
    const Shipped& program = GetParam();
    const std::wstring path = ShippedPath(program.file);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << Utf8(path);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW returns pointers into data rather than copies, so the vector must stay alive
    // and unresized to the end of the test.
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(TOLVANE_VERSION_MINOR, TOLVANE_VERSION_MAJOR)));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(TOLVANE_VERSION_BUILD, TOLVANE_VERSION_PATCH)));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    // The string fields are checked against the text of the binary version, so the two forms of
    // the version in the resource can't drift apart.
    const std::wstring numbers = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);

    // The strings are filed under a language and code page, which the resource itself names here.
    // Only the first pair is read.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    ASSERT_TRUE(
        ::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof *translation);
    wchar_t block[64];
    // The block's name is both numbers as four hex digits each: language 0x0409 with code page
    // 0x04b0 gives \StringFileInfo\040904b0\, to which the field's name is then appended.
    std::swprintf(block, std::size(block), L"\\StringFileInfo\\%04x%04x\\", translation->language,
                  translation->codePage);

    const struct {
        const wchar_t* name;
        std::wstring expected;
    } fields[] = {
        {L"ProductName", L"Tolvane"},
        {L"FileDescription", program.description},
        {L"FileVersion", numbers},
        {L"ProductVersion", numbers},
        {L"InternalName", program.internalName},
        // The name the user finds the file under.
        {L"OriginalFilename", program.file},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(Utf8(field.name));
        wchar_t* value = nullptr;
        ASSERT_TRUE(::VerQueryValueW(data.data(), (std::wstring(block) + field.name).c_str(),
                                     reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(std::wstring(value), field.expected);
    }
}

TEST_P(ShippedProgramTest, ItsIconHasTheUsualSizesInFullColour) {
    const ResourceModule module = OpenResources(ShippedPath(GetParam().file));
    ASSERT_TRUE(module);
    const LPCWSTR group = FirstIconGroup(module.get());
    ASSERT_NE(group, nullptr);
    const std::string directory = ResourceBytes(module.get(), group, RT_GROUP_ICON);
    ASSERT_GE(directory.size(), sizeof(GroupIconHeader));
    const auto* header = reinterpret_cast<const GroupIconHeader*>(directory.data());
    ASSERT_EQ(header->type, 1);
    // The entries are walked by pointer below, so the count in the header must account for the
    // resource's exact size before any of them is read.
    ASSERT_EQ(directory.size(), sizeof(GroupIconHeader) + header->count * sizeof(GroupIconEntry));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(directory.data() + sizeof(GroupIconHeader));

    std::set<int> sizes;
    for (int i = 0; i < header->count; ++i) {
        const GroupIconEntry& entry = entries[i];
        // A byte holds at most 255, so the format stores a width of 256 as 0.
        const int size = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE(size);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bitCount, 32);
        const OwnedIcon image = IconImage(module.get(), entry.id, size);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(IconWidth(image.get()), size);
        sizes.insert(size);
    }
    // The small and large icons at 100, 125, 150 and 200 %, and Explorer's largest view.
    for (int wanted : {16, 20, 24, 32, 40, 48, 64, 256})
        EXPECT_TRUE(sizes.count(wanted)) << wanted << " x " << wanted << " missing";
}

TEST_P(ShippedProgramTest, ManifestDeclaresTheSupportedWindowsVersions) {
    const Shipped& program = GetParam();
    const ResourceModule module = OpenResources(ShippedPath(program.file));
    ASSERT_TRUE(module);
    const std::string manifest = ResourceBytes(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    const struct {
        const char* system;
        const char* id;
    } systems[] = {
        {"7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    // Searched as literal text, not parsed as XML: a change of spacing, quotes or attribute order
    // in the manifest fails this even when Windows would read it the same.
    for (const auto& system : systems)
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + system.id + "\"/>"), std::string::npos)
            << "Windows " << system.system;
    // Windows 7 is the oldest: Tolvane imports ChangeWindowMessageFilterEx and lists folders with
    // FindExInfoBasic, neither of which Vista has.
    EXPECT_EQ(manifest.find("{e2011457-1546-43c5-a5fe-008deee3d3f0}"), std::string::npos) << "Windows Vista";
    EXPECT_NE(manifest.find(std::string("version=\"") + TOLVANE_VERSION_TEXT + "\""), std::string::npos)
        << "the assembly's version is the file's";
    // Compared with the flag in both directions: a program marked false must not ask for version
    // 6, just as one marked true must.
    EXPECT_EQ(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") != std::string::npos,
              program.commonControls6);
}

// Without these the system takes the program for one that knows nothing of DPI and stretches
// its windows as bitmaps, blurred, on any screen above 96 DPI. Each element in its own
// namespace: an element in another is ignored without a word.
TEST_P(ShippedProgramTest, ManifestDeclaresPerMonitorDpiAwareness) {
    const ResourceModule module = OpenResources(ShippedPath(GetParam().file));
    ASSERT_TRUE(module);
    const std::string manifest = ResourceBytes(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    const struct {
        const char* reader;
        const char* element;
    } settings[] = {
        {"Windows 7 to 8.1 (system awareness before 8.1)",
         "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"},
        {"Windows 10 (version 2 from 1703, the first version before)",
         "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
         "PerMonitor</dpiAwareness>"},
    };
    const size_t windowsSettings = manifest.find("<windowsSettings>");
    ASSERT_NE(windowsSettings, std::string::npos);
    // Searches backwards from windowsSettings, so the application element with this namespace has
    // to open before it.
    EXPECT_NE(manifest.rfind("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">", windowsSettings),
              std::string::npos);
    for (const auto& setting : settings)
        EXPECT_GT(manifest.find(setting.element), windowsSettings) << setting.reader;
}

INSTANTIATE_TEST_SUITE_P(Dist, ShippedProgramTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Shipped>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the file name with its dot can't serve.
                             return info.index == 0 ? std::string("Tolvane") : std::string("Archiver");
                         });

TEST(ShippedPrograms, EachHasAnIconOfItsOwn) {
    std::vector<std::unique_ptr<Canvas>> drawn;
    for (const Shipped& program : kPrograms) {
        const ResourceModule module = OpenResources(ShippedPath(program.file));
        ASSERT_TRUE(module);
        const LPCWSTR group = FirstIconGroup(module.get());
        ASSERT_NE(group, nullptr);
        std::string directory = ResourceBytes(module.get(), group, RT_GROUP_ICON);
        // Lets Windows choose from the group the image that best fits 32 x 32, and yields its
        // RT_ICON id.
        const int id = ::LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(directory.data()), TRUE, 32, 32,
                                                     LR_DEFAULTCOLOR);
        const OwnedIcon icon = IconImage(module.get(), static_cast<WORD>(id), 32);
        ASSERT_NE(icon, nullptr);
        drawn.push_back(std::make_unique<Canvas>(32, 32, RGB(255, 255, 255)));
        ::DrawIconEx(drawn.back()->dc(), 0, 0, icon.get(), 32, 32, 0, nullptr, DI_NORMAL);
    }
    // The system's default application icon, drawn on a canvas made with the same arguments as the
    // others, so that differences come from the icons alone.
    const Canvas stock(32, 32, RGB(255, 255, 255));
    ::DrawIconEx(stock.dc(), 0, 0, ::LoadIconW(nullptr, IDI_APPLICATION), 32, 32, 0, nullptr, DI_NORMAL);
    // Out of 32 x 32 = 1024 pixels, more than 100 must differ, so a few stray pixels don't count
    // as an icon of its own.
    EXPECT_GT(testing::DifferingPixels(*drawn[0], *drawn[1]), 100);
    for (const auto& canvas : drawn) EXPECT_GT(testing::DifferingPixels(*canvas, stock), 100);
}

}  // namespace
}  // namespace tolvane
