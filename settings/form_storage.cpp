/*
 * Carries a window's placement and its registered properties between the window and one key of the
 * current user's registry. A showing reads the key and applies it; a granted close or the
 * destruction later writes it through Save. Two flags link these paths: everRead_ holds Save back
 * until a first reading, and writtenSinceRead_ keeps a destruction from writing again after a
 * close. Properties have to be added before a showing for that showing to apply them.
 */
#include "settings/form_storage.h"

#include <optional>
#include <utility>

#include "common/handles.h"
#include "settings/placement_store.h"
#include "settings/registry_text.h"

namespace tolvane {

FormStorage::FormStorage(std::wstring appName, std::wstring formClass)
    : keyPath_(L"Software\\" + appName + L"\\" + formClass) {}

void FormStorage::AddProperty(std::wstring component, std::wstring property, std::function<std::wstring()> read,
                              std::function<void(const std::wstring&)> apply) {
    properties_.push_back({component + L"_" + property, std::move(read), std::move(apply)});
}

void FormStorage::RestoreOnShow(HWND window) {
    if (restoring_) return;
    restoring_ = true;
    RegKey key;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS)
        key.reset(opened);
    // A first start finds no key; the window has still read its settings and will write them.
    if (key) {
        ApplyStoredPlacement(key.get(), window, CurrentScreen());
        ApplyProperties(key.get());
    }
    everRead_ = true;
    writtenSinceRead_ = false;
    restoring_ = false;
}

void FormStorage::SaveOnCloseGranted(HWND window) { Save(window, false); }

void FormStorage::SaveOnDestroy(HWND window) {
    if (!writtenSinceRead_) Save(window, true);
}

// A value that is missing or that the property refuses is skipped without a word; the
// others are still applied.
void FormStorage::ApplyProperties(HKEY key) const {
    for (const StoredProperty& property : properties_) {
        const std::optional<std::wstring> text = ReadRegistryText(key, property.valueName);
        if (!text) continue;
        try {
            property.apply(*text);
        } catch (...) {
        }
    }
}

void FormStorage::Save(HWND window, bool destroying) {
    if (!everRead_) return;
    // Set before the key is opened, so an attempt that fails here also counts as a write and
    // SaveOnDestroy does not try again.
    writtenSinceRead_ = true;
    HKEY created = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                          nullptr) != ERROR_SUCCESS)
        return;
    const RegKey key(created);
    WritePlacement(key.get(), window, CurrentScreen());
    WriteRegistryText(key.get(), L"Visible", destroying ? L"1" : L"0");
    for (const StoredProperty& property : properties_) {
        // When read throws, a text stored earlier under this name stays in the registry.
        try {
            WriteRegistryText(key.get(), property.valueName, property.read());
        } catch (...) {
        }
    }
}

}  // namespace tolvane
