#pragma once
// The show's table of virtual sequences as the setup, the recorder and the main dialog change it.
// Counts and indexes read from the show are clamped to the table: a damaged show never makes one
// an index. User-interface thread only; the scratch record the tick writes is changed only once
// the recording target is cleared.
#include "console/records/ShowObject.h"

#include <cstddef>

// The number of sequences the table holds, 0..64 whatever the show says.
int VirtualSeqCountOf(const ShowObject& show);

// A frame count or frame index as a record may hold it, clamped to 0..2,400.
int ClampVSeqFrames(int32_t frames);

// Index of the first sequence whose name equals name ignoring case (Windows-1252 upper case), -1
// when none does.
int FindVirtualSeqByName(const ShowObject& show, const char* name);

// Appends a copy of record: 1, the show marked modified (256 posted); 0 with 64 sequences already
// (nothing changed).
int AppendVirtualSeq(ShowObject& show, const VirtualSeqRecord& record);

// Deletes sequence index: the later ones move down by one, the freed last record is zeroed, the
// count drops, the stored submaster slots naming sequences are renumbered, the show is marked
// modified. 0 for an index outside the table (nothing changed), else 1.
int DeleteVirtualSeq(ShowObject& show, int index);

// "%d:%02d.%d" of a count of tenths: minutes, seconds, tenths.
inline constexpr std::size_t VSEQ_TIME_TEXT_SIZE = 16;
void FormatVSeqTime(int tenths, char (&text)[VSEQ_TIME_TEXT_SIZE]);

// The record's name as text (Windows-1252, at most 24 characters).
const char* VSeqNameOf(const VirtualSeqRecord& record, char (&text)[26]);
// Sets the record's name: the 25-byte area zeroed, then at most 24 characters of name.
void SetVSeqName(VirtualSeqRecord& record, const char* name);
