#pragma once
// The one rule every source starts a macro by (the panel's buttons, F9-F12, MIDI note-on 21-28,
// the network's runmacro, a cue linked to a macro): a macro runs only when it is ready and no
// other macro is pending; any other request is dropped, never queued.
#include "console/records/ShowRecords.h"

#include <cstdint>
#include <functional>

class CueTransport;
struct ShowObject;

// Hands the macro to the runner by the rule; false when the request was dropped.
bool StartMacro(CueTransport& transport, MacroRecord* macro);
// Macro index 0..63 of the transport's show; false when out of range, no show, or dropped.
bool StartMacroAt(CueTransport& transport, int index);
// The first macro in table order that is ready and has this shortcut key (120..123 for F9..F12);
// -1 for none.
int FirstReadyMacroWithKey(const MacroRecord* macros, int count, int32_t key);
// F9..F12: starts the first ready macro with that key; false when there is none or it was dropped.
bool StartMacroByKey(CueTransport& transport, int32_t key);

// User-interface thread: what the macro panel redraws when the runner sets a macro running and
// ready again (its ShowRunningMacro). The main dialog calls it on the user-interface thread,
// never the runner. Empty: no panel.
void SetMacroRunShown(std::function<void(const MacroRecord* macro)> shown);
void ShowMacroRun(const MacroRecord* macro);
