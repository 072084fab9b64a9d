#pragma once
// The template library's seven exports as the export calls them, from the library the test or
// benchmark links (the console binds them by name from the install folder). Test-only.
#include "console/showfile/ascii/AsciiExport.h"
#include "cuetext/Cueforge.h"

inline const CueforgeCalls& LinkedCueforge()
{
    static const CueforgeCalls calls = {CFRG_STANDARDASC_GetTextSize, CFRG_STANDARDASC_GetTextBody,
                                        CFRG_AVABPRESTO_GetTextSize,  CFRG_AVABPRESTO_GetTextBody,
                                        CFRG_AVABCONGO_GetTextSize,   CFRG_AVABCONGO_GetTextBody,
                                        CFRG_GetPrivateHeader};
    return calls;
}
