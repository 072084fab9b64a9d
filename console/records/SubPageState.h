#pragma once
// Whether the 16 submaster strips still match the current page: the page header's state, which the
// page commands, the strips and the show saves share. Its bit 0 is the page-changed mark a save
// looks at; strips changed only by cue actions are not stored by a save.
#include <cstdint>

enum SubPageState : uint8_t {
    SUBPAGE_STORED = 0,       // loaded or stored since the last change
    SUBPAGE_EDITED = 1,       // the operator changed the strips
    SUBPAGE_CUE_CHANGED = 2,  // cue actions changed them
};
