#pragma once
// Keeps a window's placement and a few named properties of its parts in the current
// user's registry, under "Software\<appName>\<formClass>", all as text values. The
// window reads them each time it is shown and writes them when it closes.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvane {

class FormStorage {
public:
    // Key: HKCU "Software\<appName>\<formClass>", e.g. appName "Tolvane", formClass "TForm1".
    FormStorage(std::wstring appName, std::wstring formClass);
    FormStorage(const FormStorage&) = delete;
    FormStorage& operator=(const FormStorage&) = delete;

    // A stored property, value name = component + "_" + property ("SystemTreeView1_Directory").
    // read gives the text to store; apply takes the stored text back. A property whose value
    // is missing, or whose read or apply throws, is skipped.
    void AddProperty(std::wstring component, std::wstring property, std::function<std::wstring()> read,
                     std::function<void(const std::wstring&)> apply);

    // Each time the window is shown: reads the placement and the properties and applies
    // them. May be called from WM_SHOWWINDOW, before the window is visible: a stored normal
    // state then leaves the showing to the ShowWindow in progress. Calls made while applying
    // (a stored state shows the window again) are ignored.
    void RestoreOnShow(HWND window);
    // A close request was granted: writes everything, "Visible" as "0".
    void SaveOnCloseGranted(HWND window);
    // The window is being destroyed: writes everything, "Visible" as "1", but only when
    // nothing was written since the last reading. Never writes for a window never read.
    void SaveOnDestroy(HWND window);

    // Below HKEY_CURRENT_USER.
    const std::wstring& keyPath() const { return keyPath_; }

private:
    struct StoredProperty {
        std::wstring valueName;
        std::function<std::wstring()> read;
        std::function<void(const std::wstring&)> apply;
    };

    void ApplyProperties(HKEY key) const;
    void Save(HWND window, bool destroying);

    std::wstring keyPath_;
    std::vector<StoredProperty> properties_;
    bool everRead_ = false;
    bool writtenSinceRead_ = false;
    bool restoring_ = false;
};

}  // namespace tolvane
