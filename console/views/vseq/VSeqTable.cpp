/*
 * Keeps the show's virtual-sequence array packed from index 0, with VirtualSeqCountOf as the one
 * place the stored count is read. Append, delete and find take their bound from that clamped
 * value, so a damaged count is replaced by a sane one at the next successful append or delete.
 * Names go through VSeqNameOf and SetVSeqName, as the stored bytes need not end in a NUL.
 */
#include "console/views/vseq/VSeqTable.h"

#include "console/showfile/EffectPrimitives.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int VirtualSeqCountOf(const ShowObject& show)
{
    // A show without a table counts as empty, which keeps the callers' loops and index checks away
    // from the null pointer.
    if (show.virtualSeqs == nullptr)
        return 0;
    return std::clamp<int>(show.virtualSeqCount.load(), 0, MAX_VIRTUAL_SEQS);
}

int ClampVSeqFrames(int32_t frames)
{
    return std::clamp<int32_t>(frames, 0, VSEQ_MAX_FRAMES);
}

const char* VSeqNameOf(const VirtualSeqRecord& record, char (&text)[26])
{
    const std::size_t length = strnlen(record.name, sizeof record.name - 1);
    std::memcpy(text, record.name, length);
    text[length] = 0;
    return text;
}

void SetVSeqName(VirtualSeqRecord& record, const char* name)
{
    std::memset(record.name, 0, sizeof record.name);
    if (name != nullptr)
        std::memcpy(record.name, name, strnlen(name, sizeof record.name - 1));
}

int FindVirtualSeqByName(const ShowObject& show, const char* name)
{
    if (name == nullptr)
        return -1;
    const std::size_t length = std::strlen(name);
    const int count = VirtualSeqCountOf(show);
    for (int i = 0; i < count; ++i) {
        char own[26];
        VSeqNameOf(show.virtualSeqs[i], own);
        // Equal lengths keep the character loop inside both strings and stop "Seq" from matching
        // "Seq1".
        if (std::strlen(own) != length)
            continue;
        bool same = true;
        for (std::size_t k = 0; k < length && same; ++k)
            same = platform::Cp1252Upper(static_cast<unsigned char>(own[k])) ==
                   platform::Cp1252Upper(static_cast<unsigned char>(name[k]));
        if (same)
            return i;
    }
    return -1;
}

int AppendVirtualSeq(ShowObject& show, const VirtualSeqRecord& record)
{
    if (show.virtualSeqs == nullptr)
        return 0;
    const int count = VirtualSeqCountOf(show);
    if (count >= MAX_VIRTUAL_SEQS)
        return 0;
    // The caller may have built the record in the free slot itself; memcpy onto itself is
    // undefined, so only the count rises.
    if (&show.virtualSeqs[count] != &record)
        std::memcpy(&show.virtualSeqs[count], &record, sizeof record);
    show.virtualSeqCount.store(count + 1);
    MarkShowModified(show);
    return 1;
}

int DeleteVirtualSeq(ShowObject& show, int index)
{
    const int count = VirtualSeqCountOf(show);
    if (index < 0 || index >= count)
        return 0;
    // Source and target overlap, hence memmove: deleting index 2 of 5 moves 5 - 2 - 1 = 2 records.
    if (index + 1 < count)
        std::memmove(&show.virtualSeqs[index], &show.virtualSeqs[index + 1],
                     sizeof(VirtualSeqRecord) * static_cast<std::size_t>(count - index - 1));
    std::memset(&show.virtualSeqs[count - 1], 0, sizeof(VirtualSeqRecord));
    show.virtualSeqCount.store(count - 1);
    RenumberStoredSlots(show, index, SUBSTATE_VSEQ);
    MarkShowModified(show);
    return 1;
}

void FormatVSeqTime(int tenths, char (&text)[VSEQ_TIME_TEXT_SIZE])
{
    if (tenths < 0)
        tenths = 0;
    // For 754 tenths: 754 / 600 = 1 minute, 75 - 60 = 15 seconds, remainder 4, giving "1:15.4".
    std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 - (tenths / 600) * 60, tenths % 10);
}
