#pragma once
// The primitives that put effects into the current show and take them out, beside the cue and
// page primitives: the effect editor appends, the effects list deletes. Deleting an effect
// renumbers the stored submaster slots that name effects, so that each still names the effect
// it named. User-interface thread only.
#include "console/records/ShowObject.h"

// Appends a copy of effect to the show's effect table: 1 with added 1, or 0 with added 0 when
// the table holds 256 effects (nothing changed). The caller marks the show modified when added
// is 1 (MarkShowModified).
int AddEffect(ShowObject& show, const EffectRecord& effect, int& added);

// Copies effect over effect index: 0 when the index is outside the effect count (nothing
// changed), else 1 with the show marked modified.
int ReplaceEffect(ShowObject& show, int index, const EffectRecord& effect);

// Index of the first effect whose name equals name (case-sensitive), -1 when none does.
int FindEffectByName(const ShowObject& show, const char* name);

// Deletes effect index: the effects after it move down by one, the freed last record is zeroed,
// the count drops by one, and the stored slots are renumbered (RenumberStoredEffectSlots). Marks
// the show modified. 0 when the index is outside the effect count (nothing changed), else 1.
int DeleteEffect(ShowObject& show, int index);

// A submaster slot as a new strip is: name "Sub %d" of the strip number (1..16), levels 0,
// state 0, preset 100, times and content 0.
void ResetSubMasterSlot(SubMasterSlot& slot, int stripNumber);

// After effect removed has gone: every stored slot (pages 0 .. count - 1) that names it with
// SUBSTATE_EFFECT is emptied as a new strip is, every one naming a later effect names it by its
// number lowered by one. Each slot written has bits 0x8 and 0x10 of its state cleared. Returns
// the number of slots written.
int RenumberStoredEffectSlots(ShowObject& show, int removed);

// The same for the content kind given: SUBSTATE_EFFECT (effects) or SUBSTATE_VSEQ (virtual
// sequences; a slot with both bits names an effect).
int RenumberStoredSlots(ShowObject& show, int removed, uint32_t contentKind);
