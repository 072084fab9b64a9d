#pragma once
// What one typed field is: where it goes, the kind of value it takes, its look, its limit and its
// five callbacks. The console's 19 ready-made fields are StockEditFieldSpecs; a dialog copies one,
// adjusts placement, limit, range or colours, and applies it to its edit with ApplyEditFieldSpec.
#include "console/screen/EditTextExtend.h"

#include <array>
#include <cstdint>

// Edit window style bits a stock field removes or adds.
enum EditStyleBit : uint32_t {
    ES_CENTER = 0x0001,
    ES_RIGHT = 0x0002,
    ES_UPPERCASE = 0x0008,
};

enum EditPopupMode : int32_t {
    EDITPOPUP_TEXT = 0,            // plain text, not validated
    EDITPOPUP_VALIDATED_TEXT = 1,  // text the validator accepts
    EDITPOPUP_INT = 2,
    EDITPOPUP_FLOAT = 3,
};

// Screen coordinates; right and bottom exclusive.
struct EditRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

struct EditFieldSpec {
    EditRect placement;
    int32_t mode = EDITPOPUP_TEXT;  // 0 also leaves the edit as the template made it
    uint32_t textStyle = 0;         // TextStyleFlag bits
    uint32_t backColour = 0;        // COLORREF
    uint32_t textColour = 0;        // COLORREF
    uint32_t styleRemove = 0;       // EditStyleBit
    uint32_t styleAdd = 0;          // EditStyleBit
    int32_t leftMargin = 0;         // pixels, low 16 bits
    int32_t rightMargin = 0;        // pixels, low 16 bits
    int32_t textLimit = 0;          // characters; 0 means 255
    EditCallbacks callbacks;
};

enum StockEditSpec : int {
    EDITSPEC_PATCH_NUMBER = 0,
    EDITSPEC_NUMBER_LIST,
    EDITSPEC_NAME24,
    EDITSPEC_WORD,
    EDITSPEC_DMX_ADDRESS,
    EDITSPEC_DEVICE_CUE_LINK,
    EDITSPEC_CHANNEL,
    EDITSPEC_NAME30,
    EDITSPEC_RANGE64,
    EDITSPEC_CUE_NUMBER,
    EDITSPEC_NAME,
    EDITSPEC_GROUP_NAME,
    EDITSPEC_PAGE_NAME,
    EDITSPEC_CUE_TEXT,
    EDITSPEC_CUE_LINK,
    EDITSPEC_TIME,
    EDITSPEC_LEVEL255,
    EDITSPEC_PERCENT,
    EDITSPEC_MIDI_VALUE,
    EDITSPEC_COUNT
};

extern const std::array<EditFieldSpec, EDITSPEC_COUNT> StockEditFieldSpecs;

// Gives the edit the field description's limit (0 gives 255), style bits, margins, text style with the list font
// and callbacks. Placement and mode are the opener's.
void ApplyEditFieldSpec(CXPOPUPEditTextCtrl& edit, const EditFieldSpec& spec);
