#pragma once
// The callbacks the console ships for its edit fields (ranges, times, cue numbers, cue links, names,
// number lists): pure functions of the text or value and their two context words, which read the
// show's tables only through the show source below. Every one returns non-zero to accept.
#include <cstdint>

struct ShowObject;

// The context word of the range callbacks: minimum in bits 0-15, maximum in bits 16-31, unsigned.
// A range is sound only when minimum < maximum; every range callback refuses all under another.
struct PackedRange {
    static constexpr intptr_t Pack(uint16_t minimum, uint16_t maximum)
    {
        return intptr_t((uint32_t(maximum) << 16) | minimum);
    }
    static constexpr int32_t Min(intptr_t packed) { return int32_t(uint32_t(packed) & 0xFFFF); }
    static constexpr int32_t Max(intptr_t packed) { return int32_t((uint32_t(packed) >> 16) & 0xFFFF); }
    static constexpr bool Sound(intptr_t packed) { return Min(packed) < Max(packed); }
};

// The largest time a time field takes, in tenths of a second (59:59).
inline constexpr int32_t TIME_TEXT_MAX = 35990;

// Link values of a cue (next cue, macro, device cue, 'V').
inline constexpr float CUE_LINK_MACRO_BASE = 10000.0f;
inline constexpr float CUE_LINK_DEVICE_BASE = 100000.0f;
inline constexpr float CUE_LINK_V = 400000.0f;
enum CueLinkKind : int {
    CUE_LINK_KIND_CUE = 1,
    CUE_LINK_KIND_MACRO = 2,
    CUE_LINK_KIND_DEVICE = 3,
    CUE_LINK_KIND_V = 4
};

// The show the callbacks that look at the show's tables read (free numbers, cue and device-cue
// links, group names): the console installs the source of its current show; without one, or while
// it answers null, those checks find nothing in the show.
using EditShowSource = const ShowObject* (*)();
void SetEditShowSource(EditShowSource source);
const ShowObject* EditShow();

// Integer formatters and parsers over a PackedRange (context 1).
int FormatIntInRange(char* out256, int32_t value, intptr_t range, intptr_t);
int FormatIntInRangeBlankAtMin(char* out256, int32_t value, intptr_t range, intptr_t);
int ParseIntInRange(const char* text, int32_t* value, intptr_t range, intptr_t);
// As ParseIntInRange, refusing a number n whose n - 1 a channel of the show is already linked to.
int ParseFreeNumberInRange(const char* text, int32_t* value, intptr_t range, intptr_t);

// Times in tenths of a second: 'S.T' or 'SS.T' below a minute, else digits 'S', 'SS', 'MSS', 'MMSS'.
int ParseTimeText(const char* text, int32_t* value, intptr_t range, intptr_t);
// A time of a minute or more with tenths has no text of its own: it shows its minutes form without
// the tenths (the field that showed it gives the value back while its text is unchanged).
int FormatTimeText(char* out256, int32_t value, intptr_t range, intptr_t);

// Cue numbers: 0 < x < 10000; the empty text is 0.
int FormatCueNumberText(char* out256, float value, intptr_t, intptr_t);
int ParseCueNumberText(const char* text, float* value, intptr_t, intptr_t);

// A link text's value and its kind (CueLinkKind); not a callback itself.
float ParseCueLinkText(const char* text, int* kind);
// The text of a link value, written to out (256 bytes) and returned: the one link formatter of the
// console's views.
char* FormatCueLinkText(float link, char* out);
int FormatCueLinkField(char* out256, float value, intptr_t, intptr_t);
int ParseCueLinkField(const char* text, float* value, intptr_t, intptr_t);
int ParseDeviceCueLinkField(const char* text, float* value, intptr_t, intptr_t);

// Names: context 1 the maximum length, or whether a name is required (0/1).
int ValidateNameText(const char* text, intptr_t maximum, intptr_t);
int ValidateOptionalName(const char* text, intptr_t required, intptr_t);
int ValidateNewGroupName(const char* text, intptr_t required, intptr_t);
// Numbers 0 to 512 separated by blanks, commas, semicolons or points.
int ValidateNumberListText(const char* text, intptr_t, intptr_t);
