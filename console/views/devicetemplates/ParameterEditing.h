#pragma once
// What the template parameter popup proposes and stores, without windows: the modes, size and
// values a kind change proposes (from the kind table for a new parameter, else from the record and
// its neighbour), the sizes a parameter's place allows, the defaults a heading click restores, and
// OK's checks and writes, the 16-bit partner's included.
#include <array>
#include <cstdint>

#include "console/devices/DeviceTemplates.h"

inline constexpr char DEVICE_PARAMETER_ERROR[] = "\nErreur de Param\xE8tre";

enum ParameterPrecedence : int { PRECEDENCE_NONE = 0, PRECEDENCE_HTP = 1, PRECEDENCE_LTP = 2 };
enum ParameterFade : int { FADE_NONE = 0, FADE_FADE = 1, FADE_SNAP = 2 };
// The entries of the size list, in its order.
enum ParameterSize : int { SIZE_NONE = 0, SIZE_8BIT = 1, SIZE_16BIT_COARSE = 2, SIZE_16BIT_FINE = 3 };

// Minimum, maximum and home of one column.
using ValueTriple = std::array<int32_t, 3>;

struct ParameterProposal {
    int precedence = PRECEDENCE_NONE;
    int fade = FADE_NONE;
    int size = SIZE_NONE;
    // Which columns the proposal fills; the others keep their text.
    bool firstSet = false, fineSet = false, wordSet = false;
    ValueTriple first{}, fine{}, word{};
};

// The modes of a flags word.
int PrecedenceOf(uint32_t flags);
int FadeOf(uint32_t flags);
int SizeOf(uint32_t flags);

// The kind change on parameter a of t with kind k: from the table row k (and its neighbour row)
// for a new parameter, else from the record (and parameter a + 1 or a - 1). A neighbour outside
// the table or the record is not read.
ParameterProposal ProposeParameter(const DeviceTemplateRecord& t, int a, int kind, bool newParameter);

// Whether parameter a of t may take the size with kind k: a coarse byte needs a next parameter and
// a next kind, a fine byte a previous parameter and a previous kind.
bool SizeAllowedAt(const DeviceTemplateRecord& t, int a, int kind, int size);

// The heading clicks: the first column (and the 16-bit column) from the defaults of the coarse kind
// of k; the fine column (and the 16-bit column) from the defaults of the fine kind of k. The fine
// heading does nothing for the empty kind (false).
bool FirstHeadingDefaults(int kind, ParameterProposal& columns);
bool FineHeadingDefaults(int kind, ParameterProposal& columns);

// What OK found: stored, or the field to flash.
enum ParameterStoreResult : int {
    STORE_DONE = 0,
    STORE_NO_KIND,  // the empty kind: the popup stays
    STORE_NO_MODE,  // a mode list without a selection: the popup stays
    STORE_MIN,      // Min not below Max: Min flashes
    STORE_HOME,     // Home outside Min to Max: Home flashes
    STORE_NO_PARTNER,
};

struct ParameterEntry {
    int kind = 0;
    int precedence = PRECEDENCE_NONE;  // -1: no selection
    int fade = FADE_NONE;              // -1: no selection
    int size = SIZE_NONE;              // -1: no selection
    // The 8-bit values for SIZE_8BIT, the 16-bit ones for the 16-bit sizes (each already read
    // within 0 to 255 or 0 to 65535 by its field).
    ValueTriple values{};
};

// OK: the record of parameter a takes kind, name, modes (the home sub-function kept) and family;
// then the values by size, a 16-bit size also writing its partner (kind, name, default flags and
// family of the neighbouring kind, and the other bytes). Nothing is written unless all passes but
// kind, name and modes, which OK stores before it checks the values.
int StoreParameter(DeviceTemplateRecord& t, int a, const ParameterEntry& entry);
