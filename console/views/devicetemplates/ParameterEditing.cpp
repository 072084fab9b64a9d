/*
 * Turns a choice in the parameter popup into column values and writes the accepted entry into the
 * template record. Proposals and heading defaults read a table row or a record through one common
 * form, Source, which also says whether the row or record exists, so a missing neighbour leaves
 * its columns unset. A 16-bit value lives in two neighbouring parameters, the coarse one with the
 * high byte directly before the fine one, and their kinds are neighbours in the table in the same
 * order. StoreParameter splits such a value and rewrites the partner as well.
 */
#include "console/views/devicetemplates/ParameterEditing.h"

#include <cstring>

namespace {

// Kind 0, the empty kind, passes this test; a caller that cannot use it must refuse it separately.
bool IsKind(int k)
{
    return k >= 0 && k < PARAMETER_KINDS;
}

// The array's limit is tested as well as the count, so a record with too high a count is not read
// past its array.
bool IsParameter(const DeviceTemplateRecord& t, int a)
{
    return a >= 0 && a < DEVICE_MAX_PARAMETERS && a < t.parameterCount;
}

// Flags and values of one source: a table row or a record.
struct Source {
    bool exists = false;
    uint32_t flags = 0;
    ValueTriple values{};
};

Source RowSource(int k)
{
    if (!IsKind(k))
        return {};
    const ParameterKindEntry& row = ParameterKindTable[k];
    return {true, row.defaultFlags, {row.defaultMin, row.defaultMax, row.defaultHome}};
}

// The limit here is the array's, not the template's parameter count, so an unused record after the
// last parameter still counts as existing.
Source RecordSource(const DeviceTemplateRecord& t, int a)
{
    if (a < 0 || a >= DEVICE_MAX_PARAMETERS)
        return {};
    const DeviceParameterRecord& p = t.parameters[a];
    return {true, p.flags, {p.minValue, p.maxValue, p.homeValue}};
}

// The high value counts 256 times: a home of 128 and 0 gives 32768, a maximum of 255 and 255 gives
// 65535.
ValueTriple Combined(const ValueTriple& high, const ValueTriple& low)
{
    return {high[0] * 256 + low[0], high[1] * 256 + low[1], high[2] * 256 + low[2]};
}

// The 16-bit column needs both halves; with one of them missing, the other still fills its own
// column.
void SetPair(ParameterProposal& p, const Source& coarse, const Source& fine)
{
    if (coarse.exists) {
        p.first = coarse.values;
        p.firstSet = true;
    }
    if (fine.exists) {
        p.fine = fine.values;
        p.fineSet = true;
    }
    if (coarse.exists && fine.exists) {
        p.word = Combined(coarse.values, fine.values);
        p.wordSet = true;
    }
}

// The kind is used as an index unchecked, so it must lie inside the table. Clearing the whole name
// first removes the rest of a longer old name and keeps a zero at the end when strncpy cuts.
void Name(DeviceParameterRecord& p, int kind)
{
    std::memset(p.name, 0, sizeof p.name);
    std::strncpy(p.name, ParameterKindTable[kind].name, sizeof p.name - 1);
    p.kind = static_cast<uint8_t>(kind);
    p.family = ParameterKindTable[kind].family;
}

// The three choices are indexes into these lists, so StoreParameter must have refused -1 and
// values past the end before the call.
uint32_t ModeFlags(const ParameterEntry& e)
{
    static constexpr uint32_t precedence[] = {0, DEVPARAM_HTP, DEVPARAM_LTP};
    static constexpr uint32_t fade[] = {0, DEVPARAM_FADE, DEVPARAM_SNAP};
    static constexpr uint32_t size[] = {0, DEVPARAM_8BIT, DEVPARAM_16BIT_COARSE, DEVPARAM_16BIT_FINE};
    return precedence[e.precedence] | fade[e.fade] | size[e.size];
}

// The casts keep the low 8 bits, so a 16-bit triple has to be split before it comes here.
void StoreValues(DeviceParameterRecord& p, const ValueTriple& v)
{
    p.minValue = static_cast<uint8_t>(v[0]);
    p.maxValue = static_cast<uint8_t>(v[1]);
    p.homeValue = static_cast<uint8_t>(v[2]);
}

ValueTriple HighBytes(const ValueTriple& v)
{
    return {v[0] >> 8, v[1] >> 8, v[2] >> 8};
}

ValueTriple LowBytes(const ValueTriple& v)
{
    return {v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF};
}

}  // namespace

// When both bits are set, HTP wins; the two functions below settle such a case by their order too.
int PrecedenceOf(uint32_t flags)
{
    return flags & DEVPARAM_HTP ? PRECEDENCE_HTP : flags & DEVPARAM_LTP ? PRECEDENCE_LTP : PRECEDENCE_NONE;
}

int FadeOf(uint32_t flags)
{
    return flags & DEVPARAM_FADE ? FADE_FADE : flags & DEVPARAM_SNAP ? FADE_SNAP : FADE_NONE;
}

int SizeOf(uint32_t flags)
{
    return flags & DEVPARAM_8BIT           ? SIZE_8BIT
           : flags & DEVPARAM_16BIT_COARSE ? SIZE_16BIT_COARSE
           : flags & DEVPARAM_16BIT_FINE   ? SIZE_16BIT_FINE
                                           : SIZE_NONE;
}

ParameterProposal ProposeParameter(const DeviceTemplateRecord& t, int a, int kind, bool newParameter)
{
    // One offset serves both origins: it moves along the table's kinds for a new parameter and
    // along the template's parameters for an existing one, where kind has no effect.
    const auto source = [&](int offset) {
        return newParameter ? RowSource(kind + offset) : RecordSource(t, a + offset);
    };
    const Source own = source(0);
    ParameterProposal p;
    if (!own.exists)
        return p;
    p.precedence = PrecedenceOf(own.flags);
    p.fade = FadeOf(own.flags);
    p.size = SizeOf(own.flags);
    if (p.size == SIZE_8BIT) {
        p.first = own.values;
        p.firstSet = true;
    } else if (p.size == SIZE_16BIT_COARSE) {
        SetPair(p, own, source(1));
    } else if (p.size == SIZE_16BIT_FINE) {
        SetPair(p, source(-1), own);
    }
    return p;
}

bool SizeAllowedAt(const DeviceTemplateRecord& t, int a, int kind, int size)
{
    if (!IsParameter(t, a))
        return false;
    // A partner needs a place in the template and a kind in the table to take its defaults from.
    if (size == SIZE_16BIT_COARSE)
        return a + 1 < t.parameterCount && IsKind(kind + 1);
    if (size == SIZE_16BIT_FINE)
        return a > 0 && kind >= 1;
    return true;
}

bool FirstHeadingDefaults(int kind, ParameterProposal& columns)
{
    if (!IsKind(kind))
        return false;
    // A fine kind steps back to its coarse kind; any other kind is taken as the coarse one itself.
    const int c = (ParameterKindTable[kind].defaultFlags & DEVPARAM_16BIT_FINE) && kind > 0 ? kind - 1 : kind;
    const Source coarse = RowSource(c);
    columns.first = coarse.values;
    columns.firstSet = true;
    if (const Source fine = RowSource(c + 1); fine.exists) {
        columns.word = Combined(coarse.values, fine.values);
        columns.wordSet = true;
    }
    return true;
}

bool FineHeadingDefaults(int kind, ParameterProposal& columns)
{
    if (!IsKind(kind) || kind == 0)
        return false;
    // The mirror of the step above: a fine kind stays and another moves one row on. Past the
    // table's end nothing is changed and the result is false.
    const int f = ParameterKindTable[kind].defaultFlags & DEVPARAM_16BIT_FINE ? kind : kind + 1;
    const Source fine = RowSource(f);
    if (!fine.exists)
        return false;
    columns.fine = fine.values;
    columns.fineSet = true;
    columns.word = Combined(RowSource(f - 1).values, fine.values);
    columns.wordSet = true;
    return true;
}

int StoreParameter(DeviceTemplateRecord& t, int a, const ParameterEntry& e)
{
    if (!IsKind(e.kind) || e.kind == 0 || !IsParameter(t, a))
        return STORE_NO_KIND;
    DeviceParameterRecord& p = t.parameters[a];
    Name(p, e.kind);
    if (e.precedence < 0 || e.precedence > 2 || e.fade < 0 || e.fade > 2 || e.size < 0 || e.size > 3)
        return STORE_NO_MODE;
    // A 16-bit size without a partner's place is never stored (the size list refuses it first).
    if ((e.size == SIZE_16BIT_COARSE || e.size == SIZE_16BIT_FINE) && !SizeAllowedAt(t, a, e.kind, e.size))
        return STORE_NO_PARTNER;
    // Bits outside the mask, the home sub-function among them, survive; the old modes and size are
    // replaced.
    p.flags = (p.flags & ~DEVPARAM_FLAGS_MASK) | ModeFlags(e);
    // Without a size the entry's values are neither checked nor stored, and the record keeps its
    // old ones.
    if (e.size == SIZE_NONE)
        return STORE_DONE;
    // Equal limits are refused, while a home equal to either limit is accepted. A 16-bit entry is
    // compared whole, before it is split.
    if (e.values[0] >= e.values[1])
        return STORE_MIN;
    if (e.values[2] < e.values[0] || e.values[2] > e.values[1])
        return STORE_HOME;
    if (e.size == SIZE_8BIT) {
        StoreValues(p, e.values);
        return STORE_DONE;
    }
    const bool coarse = e.size == SIZE_16BIT_COARSE;
    // SizeAllowedAt has passed for this size, so both the partner's index and its kind exist.
    DeviceParameterRecord& partner = t.parameters[coarse ? a + 1 : a - 1];
    const int partnerKind = coarse ? e.kind + 1 : e.kind - 1;
    StoreValues(p, coarse ? HighBytes(e.values) : LowBytes(e.values));
    StoreValues(partner, coarse ? LowBytes(e.values) : HighBytes(e.values));
    Name(partner, partnerKind);
    const uint32_t defaults = ParameterKindTable[partnerKind].defaultFlags;
    // The partner's flags are replaced whole, its home sub-function included. A coarse kind may be
    // 8-bit by default, as Pan is, so that size bit gives way to the coarse one; a fine kind's
    // defaults are taken as they are.
    partner.flags = coarse ? defaults : (defaults & ~uint32_t(DEVPARAM_8BIT)) | DEVPARAM_16BIT_COARSE;
    return STORE_DONE;
}
