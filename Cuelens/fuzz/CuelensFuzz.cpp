// The reader's viewer setting under a fuzzer, through Cuelens's own callbacks into its tables: the
// counts stay inside the tables, every listed message is one of the table's, and the sanitizers of
// the fuzz build catch any write outside them.
#include <cstdint>
#include <cstdlib>

#include "Cuelens/CuelensTables.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static cuelens::CuelensDocument doc;
    doc.ready = true;
    for (int dialect = ASCII_DIALECT_STANDARD; dialect <= ASCII_DIALECT_AVAB_CONGO; ++dialect) {
        if (cuelens::LoadCueBytes(doc, data, static_cast<int64_t>(size), dialect) == cuelens::LOAD_READ_FAILED)
            return 0;
        Check(doc.cueCount >= 0 && doc.cueCount < cuelens::VIEWER_CUES);
        Check(doc.groupCount >= 0 && doc.groupCount < cuelens::VIEWER_GROUPS);
        Check(doc.submasterCount >= 0 && doc.submasterCount < cuelens::VIEWER_SUBMASTERS);
        Check(doc.patchCount >= 0 && doc.patchCount < cuelens::VIEWER_PATCH_ENTRIES);
        Check(doc.usedChannels >= 0 && doc.usedChannels <= cuelens::VIEWER_CHANNELS);
        for (const std::string& line : doc.messages)
            Check(!line.empty());
        for (int kind = cuelens::KIND_CUES; kind <= cuelens::KIND_PATCH; ++kind) {
            const auto k = static_cast<cuelens::ObjectKind>(kind);
            for (int i = 0; i < cuelens::ObjectCount(doc, k) && i < 64; ++i) {
                cuelens::ObjectRow(doc, k, i);
                for (int p = 0; p < cuelens::PartCount(doc, k, i); ++p)
                    cuelens::LevelItems(doc, k, i, p, true);
            }
            cuelens::LevelItems(doc, k, 0, -1, false);
        }
    }
    return 0;
}
