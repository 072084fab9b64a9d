#pragma once
// "Device Personality / Template Editor": the modal editor of the device template library. It
// lists the library, edits one template at a time in a working copy, adds, replaces, renames and
// deletes templates and writes the library file on request ("Save Now"); everything else reaches
// the disk when the console quits. The console's keys are off while it is open.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "console/devices/DeviceTemplates.h"
#include "console/screen/DialogLook.h"
#include "console/views/devicetemplates/PackedTemplateImport.h"

namespace ui {
class ResourceSource;
}
class wxListBox;
class CXReportList;
class CXPOPUPEditTextCtrl;

// What the "=" menu needs from the console around the dialog: the system library's file boxes (over
// the desktop frame, filter index 1), the user's Documents folder they open in, the private
// temporary folder and the folder-archive unpacking of a .pac, and the information box. A missing
// one leaves its command doing nothing.
struct TemplateFileServices {
    enum class Box { Open, Save };
    // True with the chosen path (Windows-1252) when the box ended with a file chosen.
    std::function<bool(Box box, const char* title, const char* filter, const std::string& folder, const char* extension,
                       std::string& path)>
        fileBox;
    // Empty when the folder cannot be found.
    std::function<std::string()> documentsFolder;
    std::string temporaryFolder;
    PackedTemplateUnpacker unpack;
    int (*infoBox)(const char* text) = nullptr;
};

class CDeviceTemplateDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ID;
    static constexpr int HELP_PAGE = 27;
    static constexpr int BLINK_MS = 250;
    // The parameter list's columns in pixels at scale 1.
    static constexpr std::array<int, 6> COLUMN_WIDTHS = {32, 120, 72, 40, 40, 48};
    // The commands of the parameter list's Ctrl+double-click menu.
    static constexpr int ID_ERASE_PARAMETER = 32973;
    static constexpr int ID_ERASE_ALL_PARAMETERS = 32974;
    // The toolkit's menu items take ids below 0x7FFF: each item carries its command's place.
    static constexpr int MenuItemOf(int command) { return command - ID_ERASE_PARAMETER + 1; }
    // The commands of the "=" menu, and their items (each below the toolkit's limit).
    static constexpr int ID_EXPORT_TEMPLATE = 32921;
    static constexpr int ID_IMPORT_TEMPLATE = 32922;
    static constexpr int ID_IMPORT_PACKED = 32978;
    static constexpr int FileMenuItemOf(int command) { return command - 32900; }

    // The pack gives the parameter popup (none: a plain double click opens nothing).
    CDeviceTemplateDialog(DeviceTemplateLibrary& library, int screenSizeClass,
                          const ui::ResourceSource* pack = nullptr);
    ~CDeviceTemplateDialog() override;

    void SetFileServices(TemplateFileServices services) { m_files = std::move(services); }
    const DeviceTemplateRecord& Working() const { return *m_working; }
    wxListBox* Library() const;
    CXReportList* Parameters() const;
    CXPOPUPEditTextCtrl* Field(int id) const;
    // The line of list 1000 selected (-1: none).
    int SelectedLine() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void RunTemplateCommand(int id, int code);
    void BindTestLines();
    void WriteTestPlaces() const;
    void FillLibraryList();
    void SelectLine(int line);
    void LoadSelected();
    void ShowWorking();
    void FillRow(int a);
    void FillRowWithPartner(int a);
    void WriteStatus();
    void Resort(int selected);
    void SelectParameterRow(int row);
    void OnParameterDoubleClick(long row);
    void EditParameter(int a);
    // Zeroes parameters first to first + count - 1 and clears their rows but for the number.
    void EraseParameters(int first, int count);
    bool TakeNames(char* manufacturer, char* model);

    void Set();
    void Add();
    void Modify();
    void Delete();
    void Rename();
    void NewDevice();
    void Copy();
    void Paste();
    void SaveNow();
    void FileMenu();
    void ExportTemplate();
    void ImportTemplate();
    void ImportPacked();
    // Runs a file box in the Documents folder; false when none was chosen or the folder is unknown.
    bool ChooseFile(TemplateFileServices::Box box, const char* title, const char* filter, const char* extension,
                    std::string& path);
    // After an import added templates: the library re-sorted with the line's template selected.
    void ShowImported(int line);
    // Deselects the line, waits with messages pumped, selects it again (the window may have gone).
    void Blink();

    DeviceTemplateLibrary& m_library;
    int m_sizeClass;
    const ui::ResourceSource* m_pack;
    std::unique_ptr<DeviceTemplateRecord> m_working;
    std::unique_ptr<std::array<DeviceParameterRecord, DEVICE_MAX_PARAMETERS>> m_clipboard;
    bool m_keysTaken = false;
    TemplateFileServices m_files;
};
