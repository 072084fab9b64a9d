#pragma once
// What the submaster strips and their panel reach of the console around them: the main dialog's
// edit target and its command queue, the page header's state, the program settings. The module
// that hosts the panel fills it over the main dialog; tests give a recording one.
#include "console/records/SubPageState.h"

#include <atomic>
#include <cstdint>

struct ProgramSetup2035;
struct ShowObject;
namespace ui {
class ResourceSource;
}

class SubMasterPanelHost {
public:
    virtual ~SubMasterPanelHost() = default;
    // The channel grid edits this layer (1..16 a submaster, 17 the stage); copy as the main
    // dialog's SetEditTarget takes it.
    virtual void SetEditTarget(int code, int copy) = 0;
    // Queues WM_CONSOLE_COMMAND to the main dialog.
    virtual void PostToMainDialog(uint32_t subCode, int64_t lParam) = 0;
    // The page header's state, redrawn.
    virtual void SetPageState(uint8_t state) = 0;
    // The show is marked modified (and CONSOLE_CMD_DATA_CHANGED posted); nothing without a show.
    virtual void MarkShowModified() = 0;
    // The program settings (null before they are read).
    virtual ProgramSetup2035* ProgramSetup() = 0;
    // The flag a header click sets before it switches the edit target (null: none).
    virtual std::atomic<int32_t>* HeaderClickPending() = 0;
    // The auto-save gate that clearing every strip closes meanwhile (null: none), and the setting
    // it is opened again from.
    virtual std::atomic<int32_t>* AutoSaveArmed() = 0;
    virtual int32_t AutoSaveSetting() = 0;
    // What a strip's popup and its loaders open their dialogs with: the open show, the screen
    // pack and the console's error box (null where the host has none: the popup then does nothing).
    using TextBoxFn = int (*)(const char* text);
    virtual ShowObject* Show() { return nullptr; }
    virtual const ui::ResourceSource* Pack() { return nullptr; }
    virtual TextBoxFn ErrorBox() { return nullptr; }
};
