/*
 * Runs FormStorage against real windows and a real registry key, and checks both what it writes
 * and what it applies. The fixture gives a test its own key, fills or lists that key without going
 * through the store, and collects the texts that the store hands back to properties. Most tests
 * call the store directly on a window; one hooks it into the window procedure so that reading
 * happens in the middle of ShowWindow. Table rows share one key within a test, so a test either
 * deletes the key before a row or overwrites the same values. Since the store writes nothing
 * before a reading, tests of writing call RestoreOnShow first.
 */
#include "settings/form_storage.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/handles.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Utf8;

const wchar_t kWindowClass[] = L"TolvaneFormStorageTestWindow";

// Lets a test run the store from inside WM_SHOWWINDOW, as the main window does.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is nonzero when the window is being shown and zero when it is being hidden, so hiding
    // does not trigger a reading.
    if (message == WM_SHOWWINDOW && wParam) {
        // The user data is zero until a test puts a store there. Windows of the other tests
        // therefore get plain default handling, and those tests call the store themselves.
        if (auto* storage = reinterpret_cast<FormStorage*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
            storage->RestoreOnShow(window);
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Owns one top-level window for the length of a scope. It is created without WS_VISIBLE, so it
// stays hidden until a test shows it. Position 50,60 and size 400x300 give the rectangle
// 50,60,450,360, the same as kInitial.
class TestWindow {
public:
    TestWindow() {
        // A static initialiser registers the class once per process. Registering the same name
        // again would fail and give atom 0, which the check below would report for every window
        // after the first.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = TestWindowProc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            // A system colour used as a class brush is passed as its index plus one, so that index
            // 0 does not look like a null brush.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = kWindowClass;
            return ::RegisterClassExW(&wc);
        }();
        EXPECT_NE(atom, 0);
        window_ = ::CreateWindowExW(0, kWindowClass, L"settings test", WS_OVERLAPPEDWINDOW, 50, 60, 400, 300, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window_, nullptr);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() { ::DestroyWindow(window_); }
    HWND get() const { return window_; }

private:
    HWND window_ = nullptr;
};

WINDOWPLACEMENT PlacementOf(HWND window) {
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement requires the length to be filled in before the call.
    placement.length = sizeof placement;
    EXPECT_TRUE(::GetWindowPlacement(window, &placement));
    return placement;
}

// Gives a rectangle in the form the store uses for its text, left,top,right,bottom. The tests use
// it to make stored values and also to compare rectangles, so a failure prints readable numbers.
// Four integers of at most 11 characters, three commas and the terminator need 48 characters,
// which fits in 64.
std::wstring RectText(const RECT& r) {
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%d,%d,%d,%d", static_cast<int>(r.left), static_cast<int>(r.top),
                  static_cast<int>(r.right), static_cast<int>(r.bottom));
    return text;
}

// Puts the window in the normal state at the given rectangle and makes it visible. Starting from
// the current placement keeps the minimised and maximised positions as they are. The rectangle
// uses the same coordinates as PlacementOf reads back, so the two can be compared directly. A
// failed assertion here leaves this helper but not the calling test.
void ShowNormalAt(HWND window, const RECT& normal) {
    WINDOWPLACEMENT placement = PlacementOf(window);
    placement.flags = 0;
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = normal;
    ASSERT_TRUE(::SetWindowPlacement(window, &placement));
}

// The screen facts as the test sees them, worked out apart from the store's own code.
std::wstring SizedName(const std::wstring& name) {
    wchar_t suffix[64];
    // On a screen of 1920 by 1080, "NormPos" becomes "NormPos(1920x1080)".
    std::swprintf(suffix, std::size(suffix), L"(%dx%d)", ::GetSystemMetrics(SM_CXSCREEN),
                  ::GetSystemMetrics(SM_CYSCREEN));
    return name + suffix;
}

// Reads the vertical pixels per inch from the device context of the whole screen. Tests store this
// number when a rectangle should be accepted, and a different one when it should be refused.
int ScreenPpi() {
    HDC dc = ::GetDC(nullptr);
    const int ppi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    return ppi;
}

struct StoredValue {
    std::wstring name;
    std::wstring text;
};

// A store for its own key, with a registry helper reading and writing that key directly.
class FormStorageTest : public ::testing::Test {
protected:
    FormStorageTest() {
        // The process id keeps test programs running at the same time apart, and the counter does
        // so for tests within one process. No test then sees values left by another running one.
        static int counter = 0;
        appName_ = L"TolvaneTest" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
        keyPath_ = L"Software\\" + appName_ + L"\\TForm1";
    }
    // Deletes the application's key with everything below it. The result is not checked, since
    // some tests never create the key.
    ~FormStorageTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + appName_).c_str()); }

    // FormStorage cannot be copied; returning the temporary directly builds it in the caller's
    // variable. Calling this again gives a store that has read nothing yet but uses the same key,
    // which is how a test plays a later start of the program.
    FormStorage NewStorage() { return FormStorage(appName_, L"TForm1"); }

    // A property whose text lives in *source and whose applied texts are kept in applied_.
    void AddTextProperty(FormStorage& storage, const std::wstring& component, const std::wstring& property,
                         std::wstring* source) {
        const std::wstring name = component + L"_" + property;
        // The name is captured by value because the callback outlives the references passed in.
        // The source pointer and the fixture are not copied, so the text must live as long as the
        // store may still save. Applying records the text under its value name and leaves *source
        // unchanged.
        storage.AddProperty(
            component, property, [source] { return *source; },
            [this, name](const std::wstring& text) { applied_[name] = text; });
    }

    // Creates the key if needed and adds the values to it. A value of the same name is overwritten
    // and others stay, so a test that needs an empty key must delete it first.
    void Store(const std::vector<StoredValue>& values) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                    nullptr),
                  ERROR_SUCCESS);
        // Closes the key on every way out, including the early return of a failed assertion below.
        const RegKey owned(key);
        for (const StoredValue& value : values) {
            // The size is in bytes and includes the terminator: the text "1" takes (1 + 1) * 2 = 4
            // bytes.
            const DWORD bytes = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
            ASSERT_EQ(::RegSetValueExW(key, value.name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.text.c_str()), bytes),
                      ERROR_SUCCESS);
        }
    }

    // Stores a number instead of text, for checking that a value of the wrong type is passed over.
    void StoreDword(const std::wstring& name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                    nullptr),
                  ERROR_SUCCESS);
        const RegKey owned(key);
        ASSERT_EQ(::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
    }

    bool KeyExists() const {
        HKEY key = nullptr;
        const LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_QUERY_VALUE, &key);
        // A handle is passed on for closing only when the open succeeded.
        const RegKey owned(status == ERROR_SUCCESS ? key : nullptr);
        return status == ERROR_SUCCESS;
    }

    // Every value of the key, each of which must be REG_SZ text.
    std::map<std::wstring, std::wstring> StoredValues() const {
        // A missing key and a key without values both give an empty map. KeyExists tells the two
        // apart.
        std::map<std::wstring, std::wstring> values;
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return values;
        const RegKey owned(key);
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            // The call replaces this with the length of the name it found, so it has to be set to
            // the full size again on every round.
            DWORD nameLength = std::size(name);
            wchar_t data[1024] = {};
            // One character is held back from the call. The buffer starts as zeros, so the text
            // ends properly even if a value was stored without a terminator.
            DWORD bytes = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            const LONG status = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                                reinterpret_cast<BYTE*>(data), &bytes);
            if (status == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(status, ERROR_SUCCESS);
            // The expectation above records a failure but does not stop the loop. Without this
            // break, an error that repeats for every index would keep it running.
            if (status != ERROR_SUCCESS) break;
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << Utf8(name);
            EXPECT_EQ(bytes % sizeof(wchar_t), 0u);
            // Written with its terminator, like any REG_SZ text.
            EXPECT_GE(bytes, sizeof(wchar_t));
            if (bytes >= sizeof(wchar_t)) {
                // For the text "1", 4 bytes are reported and the terminator is expected at index 4
                // / 2 - 1 = 1.
                EXPECT_EQ(data[bytes / sizeof(wchar_t) - 1], L'\0') << Utf8(name);
            }
            values[name] = data;
        }
        return values;
    }

    // Lists the whole key each time, so the checks in StoredValues run here too. No answer means
    // that the value is missing, which differs from a value holding empty text.
    std::optional<std::wstring> StoredText(const std::wstring& name) const {
        const auto values = StoredValues();
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }

    std::wstring appName_;
    std::wstring keyPath_;
    // The last text applied for each value name. Tests that loop over rows clear it, so that an
    // earlier row cannot satisfy a later one.
    std::map<std::wstring, std::wstring> applied_;
    testing::MessageRecorder messages_;
};

// The three rectangles differ in all four edges, so the final position shows whether the window
// stayed where it was, took the first stored value or took the second. kInitial is where
// TestWindow creates its window.
const RECT kInitial = {50, 60, 450, 360};
const RECT kStoredA = {120, 90, 620, 500};
const RECT kStoredB = {200, 150, 760, 610};

// Takes the first list by value, so the row's own table stays unchanged when the extra values are
// appended.
std::vector<StoredValue> With(std::vector<StoredValue> values, const std::vector<StoredValue>& more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

// Covers both ways of writing with the same window and properties. The rows differ only in the
// call that saves and in the text expected for "Visible". The key is deleted before each row, so
// values written by the first cannot pass for those of the second.
TEST_F(FormStorageTest, WritesEveryValueAsTextUnderItsName) {
    struct Case {
        const char* name;
        bool atDestroy;
        const wchar_t* visible;
    } cases[] = {
        {"close granted", false, L"0"},
        {"destroyed without a granted close", true, L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + appName_).c_str());
        TestWindow window;
        ::ShowWindow(window.get(), SW_SHOWNORMAL);
        std::wstring folder1 = L"C:\\windows";
        std::wstring folder2 = L"C:\\Some Folder\\target";
        std::wstring checked = L"True";
        FormStorage storage = NewStorage();
        AddTextProperty(storage, L"SystemTreeView1", L"Directory", &folder1);
        AddTextProperty(storage, L"SystemTreeView2", L"Directory", &folder2);
        AddTextProperty(storage, L"cbTargetsUnique", L"Checked", &checked);
        // The key does not exist at this point, but the call still counts as a reading. Without it
        // neither save below would write anything.
        storage.RestoreOnShow(window.get());
        ShowNormalAt(window.get(), kStoredA);

        if (c.atDestroy)
            storage.SaveOnDestroy(window.get());
        else
            storage.SaveOnCloseGranted(window.get());

        // The flags and the minimised and maximised positions are up to the system, so their
        // expected texts are taken from the window itself. The assertions that follow make sure
        // that the fixed texts for the state and the normal rectangle also match the window.
        const WINDOWPLACEMENT placement = PlacementOf(window.get());
        ASSERT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
        ASSERT_EQ(RectText(placement.rcNormalPosition), RectText(kStoredA));
        const RECT minMax = {placement.ptMinPosition.x, placement.ptMinPosition.y, placement.ptMaxPosition.x,
                             placement.ptMaxPosition.y};
        const std::map<std::wstring, std::wstring> expected = {
            {L"Flags", std::to_wstring(placement.flags)},
            {L"ShowCmd", L"1"},
            {L"PixelsPerInch", std::to_wstring(ScreenPpi())},
            {L"NormPos", L"120,90,620,500"},
            {SizedName(L"NormPos"), L"120,90,620,500"},
            {L"MinMaxPos", RectText(minMax)},
            {SizedName(L"MinMaxPos"), RectText(minMax)},
            {L"Visible", c.visible},
            {L"SystemTreeView1_Directory", L"C:\\windows"},
            {L"SystemTreeView2_Directory", L"C:\\Some Folder\\target"},
            {L"cbTargetsUnique_Checked", L"True"},
        };
        const std::map<std::wstring, std::wstring> stored = StoredValues();
        for (const auto& [name, text] : expected) {
            SCOPED_TRACE(Utf8(name));
            const auto found = stored.find(name);
            // Has to stop the test, because the next line uses the iterator.
            ASSERT_NE(found, stored.end());
            EXPECT_EQ(Utf8(found->second), Utf8(text));
        }
        // Every expected name was found above, so equal counts prove that no other value was
        // written.
        EXPECT_EQ(stored.size(), expected.size());
    }
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(FormStorageTest, ShowingAppliesStoredPlacementAndProperties) {
    const std::wstring ppi = std::to_wstring(ScreenPpi());
    // Any number other than the screen's own will do: with 96 pixels per inch this stores 120. The
    // rows using it expect the rectangle to be ignored but the stored state to be applied.
    const std::wstring otherPpi = std::to_wstring(ScreenPpi() + 24);
    enum class State { Normal, Maximized, Minimized };
    struct Case {
        const char* name;
        std::vector<StoredValue> stored;
        RECT expectedNormal;
        State expectedState;
    } cases[] = {
        {"same pixels per inch",
         {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"1"}, {L"NormPos", RectText(kStoredA)}},
         kStoredA,
         State::Normal},
        {"other pixels per inch keeps the normal rectangle",
         {{L"PixelsPerInch", otherPpi}, {L"ShowCmd", L"1"}, {L"NormPos", RectText(kStoredA)}},
         kInitial,
         State::Normal},
        {"the name for this screen size wins",
         {{L"PixelsPerInch", ppi},
          {L"ShowCmd", L"1"},
          {L"NormPos", RectText(kStoredA)},
          {SizedName(L"NormPos"), RectText(kStoredB)}},
         kStoredB,
         State::Normal},
        {"a name for another screen size is not read",
         {{L"PixelsPerInch", ppi},
          {L"ShowCmd", L"1"},
          {L"NormPos", RectText(kStoredA)},
          {L"NormPos(1x1)", RectText(kStoredB)}},
         kStoredA,
         State::Normal},
        {"the name for this screen size alone",
         {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"1"}, {SizedName(L"NormPos"), RectText(kStoredB)}},
         kStoredB,
         State::Normal},
        {"maximised",
         {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"3"}, {L"NormPos", RectText(kStoredA)}},
         kStoredA,
         State::Maximized},
        {"maximised at other pixels per inch",
         {{L"PixelsPerInch", otherPpi}, {L"ShowCmd", L"3"}, {L"NormPos", RectText(kStoredA)}},
         kInitial,
         State::Maximized},
        {"minimised",
         {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"2"}, {L"NormPos", RectText(kStoredA)}},
         kStoredA,
         State::Minimized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + appName_).c_str());
        applied_.clear();
        // Every row carries the two properties as well, to show that they are applied whatever
        // happens to the placement.
        Store(With(c.stored, {{L"SystemTreeView1_Directory", L"C:\\windows"}, {L"cbTargetsUnique_Checked", L"True"}}));
        TestWindow window;
        // The window starts visible and normal at a known place, so a refused rectangle shows up
        // as kInitial.
        ShowNormalAt(window.get(), kInitial);
        // The read callbacks run only when saving, and nothing is saved here, so this text is
        // never used.
        std::wstring unused;
        FormStorage storage = NewStorage();
        AddTextProperty(storage, L"SystemTreeView1", L"Directory", &unused);
        AddTextProperty(storage, L"cbTargetsUnique", L"Checked", &unused);

        storage.RestoreOnShow(window.get());

        // The normal rectangle is kept while a window is maximised or minimised, so it can be
        // checked in every state.
        EXPECT_EQ(RectText(PlacementOf(window.get()).rcNormalPosition), RectText(c.expectedNormal));
        EXPECT_EQ(::IsZoomed(window.get()) != FALSE, c.expectedState == State::Maximized);
        EXPECT_EQ(::IsIconic(window.get()) != FALSE, c.expectedState == State::Minimized);
        EXPECT_TRUE(::IsWindowVisible(window.get()));
        const std::map<std::wstring, std::wstring> expectedApplied = {
            {L"SystemTreeView1_Directory", L"C:\\windows"}, {L"cbTargetsUnique_Checked", L"True"}};
        EXPECT_EQ(applied_, expectedApplied);
    }
    EXPECT_TRUE(messages_.messages().empty());
}

// Rows that expect kInitial hold a rectangle that must be refused; for example, "600,100,200,400"
// has its right edge 200 before its left edge 600. Those rows also store ShowCmd 3, so a maximised
// window proves that the bad value did not stop the rest of the placement. The rows that expect
// kStoredA damage some other value beside a good rectangle. Pixels per inch that are not a number
// count as different ones: the rectangle is ignored and the state still applied.
TEST_F(FormStorageTest, DamagedPlacementValuesAreSkippedAndTheRestApplied) {
    const std::wstring ppi = std::to_wstring(ScreenPpi());
    const std::wstring goodRect = RectText(kStoredA);
    struct Case {
        const char* name;
        std::vector<StoredValue> stored;
        RECT expectedNormal;
        bool expectedMaximized;
    } cases[] = {
        {"three numbers", {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"3"}, {L"NormPos", L"1,2,3"}}, kInitial, true},
        {"letters", {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"3"}, {L"NormPos", L"a,b,c,d"}}, kInitial, true},
        {"five numbers", {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"3"}, {L"NormPos", L"1,2,3,4,5"}}, kInitial, true},
        {"empty text", {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"3"}, {L"NormPos", L""}}, kInitial, true},
        {"right of left edge before it",
         {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"3"}, {L"NormPos", L"600,100,200,400"}},
         kInitial,
         true},
        {"damaged value for this screen falls back to the plain one",
         {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"1"}, {SizedName(L"NormPos"), L"x"}, {L"NormPos", goodRect}},
         kStoredA,
         false},
        {"show command not a number",
         {{L"PixelsPerInch", ppi}, {L"ShowCmd", L"maximised"}, {L"NormPos", goodRect}},
         kStoredA,
         false},
        {"pixels per inch not a number",
         {{L"PixelsPerInch", L"ninety-six"}, {L"ShowCmd", L"3"}, {L"NormPos", goodRect}},
         kInitial,
         true},
        {"damaged flags and positions",
         {{L"PixelsPerInch", ppi},
          {L"Flags", L"none"},
          {L"MinMaxPos", L"-1,-1"},
          {L"ShowCmd", L"1"},
          {L"NormPos", goodRect}},
         kStoredA,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + appName_).c_str());
        applied_.clear();
        Store(With(c.stored, {{L"cbTargetsUnique_Checked", L"True"}}));
        TestWindow window;
        ShowNormalAt(window.get(), kInitial);
        std::wstring unused;
        FormStorage storage = NewStorage();
        AddTextProperty(storage, L"cbTargetsUnique", L"Checked", &unused);

        storage.RestoreOnShow(window.get());

        EXPECT_EQ(RectText(PlacementOf(window.get()).rcNormalPosition), RectText(c.expectedNormal));
        EXPECT_EQ(::IsZoomed(window.get()) != FALSE, c.expectedMaximized);
        EXPECT_FALSE(::IsIconic(window.get()));
        // If the property was never applied, the lookup adds an empty text and the comparison
        // fails without further harm.
        EXPECT_EQ(applied_[L"cbTargetsUnique_Checked"], L"True");
    }
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(FormStorageTest, PropertiesThatCannotBeReadOrAppliedAreSkipped) {
    Store({{L"SystemTreeView1_Directory", L"C:\\first"},
           {L"SystemTreeView2_Directory", L"C:\\second"},
           {L"cbTargetsUnique_Checked", L"False"}});
    // The name matches the property Odd and Number added below, so that property is skipped for
    // the type of its value and not because the value is missing.
    StoreDword(L"Odd_Number", 7);
    TestWindow window;
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    std::vector<std::wstring> calls;
    // Builds an apply callback that notes its name and the text it gets. The name is copied
    // because the parameter is gone once the callback is returned; the list is shared by
    // reference, so the order of calls across properties is kept.
    auto recordAs = [&calls](std::wstring name) {
        return [&calls, name](const std::wstring& text) { calls.push_back(name + L"=" + text); };
    };
    FormStorage storage = NewStorage();
    // Added first, so that the properties after it show whether the loop goes on after an
    // exception.
    storage.AddProperty(L"SystemTreeView1", L"Directory", [] { return std::wstring(); },
                        [&calls](const std::wstring& text) {
                            calls.push_back(L"throwing=" + text);
                            throw std::runtime_error("no such folder");
                        });
    storage.AddProperty(L"Missing", L"Value", [] { return std::wstring(); }, recordAs(L"missing"));
    storage.AddProperty(L"Odd", L"Number", [] { return std::wstring(); }, recordAs(L"dword"));
    storage.AddProperty(L"SystemTreeView2", L"Directory", [] { return std::wstring(); }, recordAs(L"tree2"));
    storage.AddProperty(L"cbTargetsUnique", L"Checked", [] { return std::wstring(); }, recordAs(L"check"));

    storage.RestoreOnShow(window.get());

    // The calls come in the order in which the properties were added. The throwing callback was
    // reached with its text, while the missing value and the number led to no call at all.
    const std::vector<std::wstring> expected = {L"throwing=C:\\first", L"tree2=C:\\second", L"check=False"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(FormStorageTest, PropertyWhoseReadThrowsIsLeftOutWhenWriting) {
    TestWindow window;
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    FormStorage storage = NewStorage();
    // The return type has to be spelled out: a body that only throws would be taken to return
    // void, which does not fit the callback type.
    storage.AddProperty(L"SystemTreeView1", L"Directory", []() -> std::wstring { throw std::runtime_error("gone"); },
                        [](const std::wstring&) {});
    std::wstring checked = L"False";
    AddTextProperty(storage, L"cbTargetsUnique", L"Checked", &checked);
    storage.RestoreOnShow(window.get());

    storage.SaveOnCloseGranted(window.get());

    // The key was new, so a missing value shows that the failed read did not leave an empty text
    // behind.
    EXPECT_EQ(StoredText(L"SystemTreeView1_Directory"), std::nullopt);
    EXPECT_EQ(StoredText(L"cbTargetsUnique_Checked"), L"False");
    EXPECT_EQ(StoredText(L"Visible"), L"0");
    EXPECT_TRUE(messages_.messages().empty());
}

// Tries both ways of saving. Showing the window does not cause a reading here, because no store is
// attached to its user data. The test looks for the key itself, since even an empty one would mean
// that saving went too far.
TEST_F(FormStorageTest, NothingIsWrittenByAWindowThatNeverRead) {
    TestWindow window;
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    std::wstring checked = L"True";
    FormStorage storage = NewStorage();
    AddTextProperty(storage, L"cbTargetsUnique", L"Checked", &checked);

    storage.SaveOnCloseGranted(window.get());
    storage.SaveOnDestroy(window.get());

    EXPECT_FALSE(KeyExists());
}

TEST_F(FormStorageTest, DestructionWritesOnlyWhenNothingWasWrittenSinceReading) {
    TestWindow window;
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    std::wstring folder = L"C:\\first";
    FormStorage storage = NewStorage();
    AddTextProperty(storage, L"SystemTreeView1", L"Directory", &folder);
    storage.RestoreOnShow(window.get());

    storage.SaveOnCloseGranted(window.get());
    // Changed after the close was saved. If the destruction wrote again, this text would replace
    // "C:\first" and "Visible" would become "1".
    folder = L"C:\\second";
    storage.SaveOnDestroy(window.get());
    EXPECT_EQ(StoredText(L"SystemTreeView1_Directory"), L"C:\\first");
    EXPECT_EQ(StoredText(L"Visible"), L"0");

    // Shown again: a fresh reading, after which destruction writes once more.
    storage.RestoreOnShow(window.get());
    // The variable still holds "C:\second", so this text can only have come from the registry.
    EXPECT_EQ(applied_[L"SystemTreeView1_Directory"], L"C:\\first");
    folder = L"C:\\third";
    storage.SaveOnDestroy(window.get());
    EXPECT_EQ(StoredText(L"SystemTreeView1_Directory"), L"C:\\third");
    EXPECT_EQ(StoredText(L"Visible"), L"1");
}

// What one window writes, the next start's window restores.
TEST_F(FormStorageTest, NextStartRestoresWhatWasWritten) {
    struct Case {
        const char* name;
        int showCmd;
    } cases[] = {
        {"normal", SW_SHOWNORMAL},
        {"maximised", SW_SHOWMAXIMIZED},
        {"minimised", SW_SHOWMINIMIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + appName_).c_str());
        applied_.clear();
        std::wstring folder = L"C:\\kept";
        {
            // The first window and its store are gone at the end of this block, so the registry is
            // all that links them to the second pair.
            TestWindow first;
            ::ShowWindow(first.get(), SW_SHOWNORMAL);
            FormStorage storage = NewStorage();
            AddTextProperty(storage, L"SystemTreeView1", L"Directory", &folder);
            storage.RestoreOnShow(first.get());
            // Moved after the reading and before the change of state. A maximised or minimised
            // window keeps this normal rectangle, and that is what gets saved.
            ShowNormalAt(first.get(), kStoredB);
            ::ShowWindow(first.get(), c.showCmd);
            storage.SaveOnCloseGranted(first.get());
        }
        TestWindow second;
        // Starts away from kStoredB, so the position checked below must come from the stored
        // values.
        ShowNormalAt(second.get(), kInitial);
        std::wstring unused;
        FormStorage storage = NewStorage();
        AddTextProperty(storage, L"SystemTreeView1", L"Directory", &unused);
        storage.RestoreOnShow(second.get());

        EXPECT_EQ(RectText(PlacementOf(second.get()).rcNormalPosition), RectText(kStoredB));
        EXPECT_EQ(::IsZoomed(second.get()) != FALSE, c.showCmd == SW_SHOWMAXIMIZED);
        EXPECT_EQ(::IsIconic(second.get()) != FALSE, c.showCmd == SW_SHOWMINIMIZED);
        EXPECT_EQ(applied_[L"SystemTreeView1_Directory"], L"C:\\kept");
    }
}

// The main window reads its settings from WM_SHOWWINDOW, before it is visible.
TEST_F(FormStorageTest, RestoresWhileTheWindowIsBeingShown) {
    const std::wstring ppi = std::to_wstring(ScreenPpi());
    struct Case {
        const char* name;
        int show;
        const wchar_t* storedShowCmd;
        bool maximized;
        bool minimized;
    } cases[] = {
        {"normal, shown", SW_SHOW, L"1", false, false},
        {"maximised, shown", SW_SHOW, L"3", true, false},
        {"minimised, shown", SW_SHOW, L"2", false, true},
        {"normal, shown normal", SW_SHOWNORMAL, L"1", false, false},
        {"maximised, shown normal", SW_SHOWNORMAL, L"3", true, false},
        {"minimised, shown normal", SW_SHOWNORMAL, L"2", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row overwrites the same three values, so the key need not be deleted between rows.
        Store({{L"PixelsPerInch", ppi}, {L"ShowCmd", c.storedShowCmd}, {L"NormPos", RectText(kStoredA)}});
        TestWindow window;
        // Locals are destroyed in reverse order, so the store goes before the window. The pointer
        // to it is therefore taken out of the window again after the showing.
        FormStorage storage = NewStorage();
        ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&storage));

        ::ShowWindow(window.get(), c.show);
        ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);

        // The stored state has to win over the command in progress: with "2" stored and
        // SW_SHOWNORMAL asked for, the window must end up minimised.
        EXPECT_TRUE(::IsWindowVisible(window.get()));
        EXPECT_EQ(::IsZoomed(window.get()) != FALSE, c.maximized);
        EXPECT_EQ(::IsIconic(window.get()) != FALSE, c.minimized);
        EXPECT_EQ(RectText(PlacementOf(window.get()).rcNormalPosition), RectText(kStoredA));
    }
}

// A position stored on a larger or further screen must not leave the window out of reach.
TEST_F(FormStorageTest, PositionFromAScreenThatIsGoneEndsOnAMonitor) {
    // The pixels per inch match, so the rectangle is not refused on that account. The test relies
    // on no monitor reaching as far as 5000,4000.
    Store({{L"PixelsPerInch", std::to_wstring(ScreenPpi())}, {L"ShowCmd", L"1"}, {L"NormPos", L"5000,4000,5400,4300"}});
    TestWindow window;
    ShowNormalAt(window.get(), kInitial);
    FormStorage storage = NewStorage();

    storage.RestoreOnShow(window.get());

    RECT placed;
    ASSERT_TRUE(::GetWindowRect(window.get(), &placed));
    // The answer is null when the rectangle touches no monitor, so a partial overlap is enough to
    // pass. The test does not say whether the window was moved back or stayed where it was.
    EXPECT_NE(::MonitorFromRect(&placed, MONITOR_DEFAULTTONULL), nullptr) << Utf8(RectText(placed));
}

}  // namespace
}  // namespace tolvane
