#pragma once
// "Load Cue ...": the operator picks a cue of the show from a list, to load it into the edit
// target (mode 1) or as a group (mode 3, where "Select Levels" says whether its levels come too).
// Built on the stack by its caller for one use; the result fields outlive it.
#include "console/screen/DialogLook.h"

#include <cstdint>
#include <string>

struct ShowObject;

inline constexpr uint8_t CUE_PICK_LOAD = 1;
inline constexpr uint8_t CUE_PICK_LOAD_AS_GROUP = 3;
// The quick-help page of the cue picker and the record-cue dialog.
inline constexpr int CUE_DIALOGS_HELP_PAGE = 5;

// The picker's line of a cue: its index, its number (blank outside 0 < x < 10000) and its name
// (Windows-1252), in the list font's columns.
std::string CueLoadLine(int index, float number, const char* name, std::size_t nameSize);

class CCueLoadDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    explicit CCueLoadDialog(ShowObject& show);

    // Set by the caller before the dialog runs.
    uint8_t PickMode = CUE_PICK_LOAD;
    // Results: the cue index (list line + 1), its number and its levels inside the cue table;
    // -1, -1.0 and null when nothing was picked. LoadWithLevels: "Select Levels" checked at OK.
    int32_t PickedCue = -1;
    float PickedNumber = -1.0f;
    const uint8_t* PickedLevels = nullptr;
    int32_t LoadWithLevels = 0;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void FillList();

    ShowObject& m_show;
};
