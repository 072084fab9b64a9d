#pragma once
// "Record Cue ...": asks for the number under which the levels being edited are recorded, says at
// every keystroke whether that number records a new cue or updates an existing one, and leaves the
// existing cue and device cue it names in the show's RecordCueIndex and RecordDeviceCueIndex.
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"

#include <array>
#include <cstdint>
#include <string>

struct ShowObject;

// The caption's name of each EditTarget.
extern const std::array<const char*, 28> EditTargetCaptionNames;

enum RecordCueMode : int32_t { RECORD_MODE_CUE = 1, RECORD_MODE_DEVICE_CUE = 2, RECORD_MODE_BOTH = 3 };

class CRecordCueDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;        // the pack's dialog table entry
    static constexpr int HELP_PAGE = 5;     // F1
    static constexpr int OK_WAIT_MS = 300;  // before the dialog ends, the caption flashing
    static constexpr int CAPTION_FLASH_MS = 150;

    // The number field is the console's typed field. Closing the dialog gives the console its keys
    // back.
    explicit CRecordCueDialog(ShowObject& show);
    ~CRecordCueDialog() override;

    float CueNumber = 0.0f;  // in: proposed; out: entered
    int32_t RecordMode = RECORD_MODE_CUE;
    uint8_t EditTarget = 0;
    int32_t UpdatesExisting = 0;  // out

    // The caption and the lookup for the number x (valid when 0 < x < 10000).
    void UpdateCaption(float number);
    CXPOPUPEditTextCtrl* Edit() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // The lookup of the mode's tables; true when the number names an existing record.
    bool Lookup(float number);
    std::string CaptionFor(bool updates) const;

    // What the caption shown was made from.
    struct CaptionState {
        int32_t updates;
        int32_t mode;
        uint8_t target;
        bool operator==(const CaptionState&) const = default;
    };

    ShowObject& m_show;
    bool m_keysTaken = false;
    CaptionState m_caption{};
    bool m_captionSet = false;
};
