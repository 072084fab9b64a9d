#pragma once
// "Device Palettes": the modal sheet in which the operator builds, names, changes, deletes, exports
// and imports the show's device palettes. The left column lists the palettes with the name field and
// Add, Modify and Delete; the right part shows one palette page at a time, chosen by ten radio
// buttons; the device choice below picks Blind editing or a Live preview on one patched device. In
// Live every page change reaches the device's outputs at once (through the palette preview, between
// ticks); the device's own outputs are given back when the preview ends. The console's keys and the
// automatic save are off while it is open.
#include <functional>
#include <memory>
#include <string>

#include "console/core/PalettePreview.h"
#include "console/devices/DevicePalettes.h"
#include "console/screen/DevicePalettePageHost.h"
#include "console/screen/DialogLook.h"

namespace ui {
class ResourceSource;
}
class wxListBox;
class wxComboBox;
class CXPOPUPEditTextCtrl;
class CDevPalPageNull;
class CDevPalPageList;
class CDevPalPageColorRGB;

// What the sheet needs of the console around it.
struct DevicePaletteSheetServices {
    ShowObject* show = nullptr;
    ConsoleStore* store = nullptr;
    PlaybackGuard* guard = nullptr;
    const char* programVersionText = "";
    // The file boxes over the desktop frame (filter's first pair), started in folder: true with the
    // chosen path (Windows-1252) when a file was chosen. Missing: the file commands do nothing.
    std::function<bool(bool save, const char* title, const char* filter, const std::string& folder,
                       const char* extension, std::string& path)>
        fileBox;
    std::function<std::string()> documentsFolder;
    int (*errorBox)(const char* text) = nullptr;
    int (*warnBox)(const char* text) = nullptr;
    // The automatic save's live switch (cleared while the sheet edits the show in place) and its
    // enabled copy it is set back from at close.
    std::atomic<int32_t>* autoSaveArmed = nullptr;
    int32_t autoSaveEnabled = 0;
};

class CDevPaletteSheet : public CConsoleDialog, public DevicePalettePageHost {
public:
    static const int TEMPLATE_ID;
    static constexpr int ID_EXPORT_PALETTE = 32923;
    static constexpr int ID_IMPORT_PALETTE = 32924;
    static constexpr int FileMenuItemOf(int command) { return command - 32900; }
    static constexpr int MODIFY_BLINK_MS = 150;
    static constexpr int PAGE_COUNT = 10;  // the list pages, in the order of their radio buttons

    CDevPaletteSheet(DevicePaletteSheetServices services, const ui::ResourceSource& pack, int screenSizeClass);
    ~CDevPaletteSheet() override;

    // The page interface.
    PalettePreviewPair& PalettePreviewEntry() override { return m_previewEntry; }
    PalettePreviewBlock& PalettePreviewBuffer() override { return m_previewBuffer; }
    void SendPaletteCommand(int code, int lParam) override;
    void PostPaletteCommand(int code, int lParam) override;
    double DialogScale() const override;
    void ShowWarningBox(const char* text) override;

    // The state as the tests read it.
    int CurrentPage() const { return m_currentPage; }
    bool RgbForm() const { return m_rgbForm; }
    bool Live() const { return m_preview && m_preview->Live(); }
    int DeviceChannel() const { return m_deviceChannel; }
    wxListBox* Palettes() const;
    wxComboBox* Devices() const;
    CXPOPUPEditTextCtrl* NameField() const;
    // The pages are made the first time they are needed, each at the placeholder's corner, hidden.
    CDevPalPageList* ListPage(int pageCommand);
    CDevPalPageColorRGB* RgbPage();
    bool NullPageShown() const;

    // The commands as the controls give them (the tests call them directly too).
    void ChooseDevice(int comboIndex);
    void ShowPage(int pageCommand);
    void SelectPalette(int line);
    void Add();
    void Modify();
    void Delete();
    void ExportSelected(const std::string& path);
    void ImportFrom(const std::string& path);
    // Closing: a Live device gets its outputs back, the keys and the automatic save come back.
    bool Destroy() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    void HideAllPages();
    void ShowOnly(wxWindow* page);
    void CheckCurrentRadio();
    void FillPaletteList();
    void FillDeviceChoice();
    void HandlePaletteCommand(int code, int lParam);
    // The record Add and Modify build from the current page; false with the empty page current or
    // a refused name (the field flashes).
    bool BuildFromCurrentPage(DevicePaletteRecord& out);
    int SelectedLine() const;
    void FileMenu();
    bool ChooseFile(bool save, const char* title, std::string& path);
    void ErrorBox(const char* text) const;
    void EndPreview();
    void TellPlacesInTestMode() const;

    DevicePaletteSheetServices m_services;
    const ui::ResourceSource& m_pack;
    int m_sizeClass;
    std::unique_ptr<PalettePreview> m_preview;
    PalettePreviewPair m_previewEntry{};
    PalettePreviewBlock m_previewBuffer{};
    // The pages are child windows: the sheet's window destroys them with itself.
    CDevPalPageNull* m_null = nullptr;
    CDevPalPageList* m_pages[PAGE_COUNT] = {};
    CDevPalPageColorRGB* m_rgb = nullptr;
    wxPoint m_place;
    bool m_rgbRefused = false;  // the picker could not be made: the RGB form is not offered
    int m_currentPage = 0;
    bool m_rgbForm = false;
    int m_deviceChannel = -1;  // console channel index of the device copy, -1 none
    bool m_keysTaken = false;
    bool m_autoSaveTaken = false;
    bool m_ended = false;
};
