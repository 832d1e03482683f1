// Folder choice through the system's file dialog in folder mode. COM is started for the
// dialog on the calling thread and stopped again afterwards, so the GUI thread keeps no
// COM state between two choices.
#include "platform/folder_picker.h"

#include <windows.h>
#include <shobjidl.h>

namespace {

// Releases a COM interface when the scope ends.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    T* operator->() const { return p_; }
    T** put() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (ok_) ::CoUninitialize();
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

HWND g_parent = nullptr;

std::optional<std::filesystem::path> run_dialog() {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.put())))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options))) return std::nullopt;
    // Only real folders of the file system: no libraries or other shell places.
    if (FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST))) {
        return std::nullopt;
    }
    // Modal to the program's window; without one, to the active window, which is ours.
    if (FAILED(dialog->Show(g_parent != nullptr ? g_parent : ::GetActiveWindow()))) {
        return std::nullopt;  // cancelled included
    }
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.put())) || !item) return std::nullopt;
    PWSTR name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> chosen = std::filesystem::path(std::wstring(name));
    ::CoTaskMemFree(name);
    return chosen;
}

}  // namespace

void set_dialog_parent(std::uintptr_t native_window) { g_parent = reinterpret_cast<HWND>(native_window); }

std::optional<std::filesystem::path> pick_folder() {
    ComScope com;
    // A thread already set up for the other COM model cannot show the dialog here.
    if (!com.ok()) return std::nullopt;
    return run_dialog();
}
