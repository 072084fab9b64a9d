/*
 * Keeps a word field and its two byte fields in step. An edit in one field runs its callback,
 * which checks the entry and then writes the joined or split value to the others; a refused entry
 * leaves them alone.
 */
#include "console/screen/BytePairFields.h"

#include "console/screen/DialogLook.h"

namespace {

// Only the formatter's verdict counts, its text is dropped. A field without a formatter is
// refused.
bool FormatterAccepts(const CXPOPUPEditTextCtrl& field, int32_t value)
{
    const EditCallbacks& c = field.Callbacks();
    char text[256] = {};
    return c.intFormatter && c.intFormatter(text, value, c.intFormatterC1, c.intFormatterC2);
}

// The field's value masked to its width, or -1 after flashing it when it is refused: a refused
// text reads -1, which masked would reach the other fields as 255 or 65535.
int32_t AcceptedValue(CXPOPUPEditTextCtrl* field, int32_t mask)
{
    const int32_t read = field->GetIntValue();
    if (read < 0 || !FormatterAccepts(*field, read & mask)) {
        FlashInvalidField(field);
        return -1;
    }
    return read & mask;
}

}  // namespace

void OnCoarseByteChanged(void* data)
{
    auto* row = static_cast<BytePairRow*>(data);
    const int32_t high = AcceptedValue(row->high, 0xFF);
    // The partner is only read, not flashed: the operator did not edit it.
    const int32_t low = high < 0 ? -1 : row->low->GetIntValue();
    // High 0x12 and low 0x34 give 0x1234, which is 4660.
    if (high >= 0 && low >= 0)
        row->word->SetValue((high << 8) | (low & 0xFF));
}

void OnFineByteChanged(void* data)
{
    auto* row = static_cast<BytePairRow*>(data);
    const int32_t low = AcceptedValue(row->low, 0xFF);
    const int32_t high = low < 0 ? -1 : row->high->GetIntValue();
    if (low >= 0 && high >= 0)
        row->word->SetValue(((high & 0xFF) << 8) | low);
}

void OnWordChanged(void* data)
{
    auto* row = static_cast<BytePairRow*>(data);
    const int32_t word = AcceptedValue(row->word, 0xFFFF);
    if (word < 0)
        return;
    // The mask in AcceptedValue keeps the word within 16 bits, so the shift leaves one byte.
    row->high->SetValue(word >> 8);
    row->low->SetValue(word & 0xFF);
}

// The callbacks keep the row's address, so the row must stay in place as long as they can run.
void BindBytePairRow(BytePairRow& row)
{
    row.high->SetChangeCallback(OnCoarseByteChanged, &row);
    row.low->SetChangeCallback(OnFineByteChanged, &row);
    row.word->SetChangeCallback(OnWordChanged, &row);
}
