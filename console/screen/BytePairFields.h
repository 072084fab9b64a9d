#pragma once
// A 16-bit value shown both as one word and as a high and a low byte: each of the three fields of a
// row follows the other two through its change callback (user data: the row).
#include "console/screen/EditTextExtend.h"

struct BytePairRow {
    CXPOPUPEditTextCtrl* high = nullptr;  // EDITSPEC_LEVEL255
    CXPOPUPEditTextCtrl* low = nullptr;   // EDITSPEC_LEVEL255
    CXPOPUPEditTextCtrl* word = nullptr;  // EDITSPEC_WORD
};

// The change callbacks of the high byte, the low byte and the word. A field whose text its parser
// refuses (or whose value its formatter refuses) flashes and changes nothing; neither does a field
// whose partner byte is refused.
void OnCoarseByteChanged(void* row);
void OnFineByteChanged(void* row);
void OnWordChanged(void* row);

// Gives the row's three fields their change callbacks.
void BindBytePairRow(BytePairRow& row);
