#pragma once
// What a show holds, read from its file without loading it: the record counts of four sections and
// the identity, and the identity written back in place. The show information dialog and the shows
// manager use them on shows other than the current one.
//
// Each takes the show object (whose section header size every header read uses) and a show file
// path in Windows-1252, and returns 1 on success or 0 on failure, the output then left as it was.
// The failures are not told apart (no message at this level): a missing or unreadable file, a file
// of an older layout (its first header is not "BEGIN BrevantorShowFile"), a missing section, a
// damaged header or length, a file cut inside the count or identity, a count above its table's
// capacity. The file is closed whatever happens.
#include <cstdint>

#include "console/records/ShowObject.h"

int ReadShowFileCueCount(const ShowObject& show, const char* showFilePath, uint32_t* count);
int ReadShowFileGroupCount(const ShowObject& show, const char* showFilePath, uint32_t* count);
int ReadShowFileSubPageCount(const ShowObject& show, const char* showFilePath, uint32_t* count);
int ReadShowFileEffectCount(const ShowObject& show, const char* showFilePath, uint32_t* count);

// The 372 bytes of the file's "SysIdent" payload, raw: its texts are as the file has them, which
// may run to the end of their fields (TerminateSysIdentTexts before showing them).
int ReadShowFileSysIdent(const ShowObject& show, const char* showFilePath, SysIdent* identity);

// Overwrites the 372-byte "SysIdent" payload of the file in place with identity; no other byte of
// the file changes. Refused (the file untouched) as the readers above, and when the section's
// header does not announce a whole 372-byte payload inside the file: a write there would grow the
// file or land on the next section.
int WriteShowFileSysIdent(const ShowObject& show, const char* showFilePath, const SysIdent* identity);

// Ends the ident, version, name and comment of an identity read from a file inside their fields,
// so that what is shown or copied from them never runs into the next field.
void TerminateSysIdentTexts(SysIdent& identity);
