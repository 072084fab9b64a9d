// The parameter popup's proposals and OK without windows: what a kind change proposes for a new
// and an existing parameter, the sizes a place allows, the heading defaults, and OK's writes of an
// 8-bit parameter and of both halves of a 16-bit pair (which the library's check then takes).
#include "console/views/devicetemplates/ParameterEditing.h"

#include <gtest/gtest.h>

#include "console/devices/testsupport/TestTemplates.h"

namespace {

constexpr uint8_t KIND_SHUTTER = 1;

// Three empty parameters, as Set leaves a new template.
DeviceTemplateRecord Empty(int count = 3)
{
    // Everything not set here is zero: kind 0, no flags and no values. A value found in a record
    // later must therefore have been written by the call under test.
    DeviceTemplateRecord t{};
    std::snprintf(t.manufacturer, sizeof t.manufacturer, "Acme");
    std::snprintf(t.model, sizeof t.model, "Spot");
    t.parameterCount = static_cast<uint8_t>(count);
    return t;
}

// pair tells whether the fine and 16-bit columns should be filled; without it their expected
// values are not compared.
struct ProposalCase {
    const char* what;
    int kind;
    int a;
    int precedence, fade, size;
    ValueTriple first;
    bool pair;
    ValueTriple fine, word;
};

class ParameterProposals : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(ParameterProposals, NewParameterTakesItsKindsDefaults)
{
    const ProposalCase& c = GetParam();
    // The template's records are all zero, so the expected modes and values can come only from the
    // kind table. The index a does not influence a new parameter.
    const ParameterProposal p = ProposeParameter(Empty(), c.a, c.kind, true);
    EXPECT_EQ(p.precedence, c.precedence);
    EXPECT_EQ(p.fade, c.fade);
    EXPECT_EQ(p.size, c.size);
    EXPECT_TRUE(p.firstSet);
    EXPECT_EQ(p.first, c.first);
    EXPECT_EQ(p.fineSet, c.pair);
    EXPECT_EQ(p.wordSet, c.pair);
    if (c.pair) {
        EXPECT_EQ(p.fine, c.fine);
        EXPECT_EQ(p.word, c.word);
    }
}

// Pan and Shutter are 8-bit by default and fill the first column alone. DimmerFine is a fine kind
// and takes its coarse half from the row before it, while kind 96 is a coarse one and takes its
// fine half from row 97. Both pairs give a 16-bit maximum of 255 * 256 + 255 = 65535.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParameterProposals,
    ::testing::Values(
        ProposalCase{"Pan", PARAM_KIND_PAN, 0, PRECEDENCE_LTP, FADE_FADE, SIZE_8BIT, {0, 255, 128}, false, {}, {}},
        ProposalCase{"Shutter", KIND_SHUTTER, 0, PRECEDENCE_HTP, FADE_SNAP, SIZE_8BIT, {0, 255, 255}, false, {}, {}},
        ProposalCase{"DimmerFine",
                     PARAM_KIND_DIMMER_FINE,
                     1,
                     PRECEDENCE_HTP,
                     FADE_FADE,
                     SIZE_16BIT_FINE,
                     {0, 255, 0},
                     true,
                     {0, 255, 0},
                     {0, 65535, 0}},
        ProposalCase{"ExtraCoarse",
                     96,
                     0,
                     PRECEDENCE_HTP,
                     FADE_FADE,
                     SIZE_16BIT_COARSE,
                     {0, 255, 0},
                     true,
                     {0, 255, 0},
                     {0, 65535, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ParameterProposal, AnExistingParameterKeepsItsModesAndValuesWhateverTheKind)
{
    // Parameters 1 and 2 of this template are the coarse and fine halves of one pair. The changed
    // values differ from the usual defaults, so a proposal taken from the table would be noticed.
    DeviceTemplateRecord t = TestWash("Acme", "Spot");
    t.parameters[1].minValue = 10;
    t.parameters[1].maxValue = 200;
    t.parameters[1].homeValue = 50;
    t.parameters[2].homeValue = 7;
    // Kind 23 is not the kind of the record, yet the record's own size and values must come back,
    // as the parameter is not new.
    const ParameterProposal p = ProposeParameter(t, 1, 23, false);  // Gobos1 Select chosen
    EXPECT_EQ(p.size, SIZE_16BIT_COARSE);
    EXPECT_EQ(p.first, (ValueTriple{10, 200, 50}));
    EXPECT_EQ(p.fine, (ValueTriple{0, 255, 7}));
    // The coarse byte is the high one: 10 * 256 + 0 = 2560, 200 * 256 + 255 = 51455 and 50 * 256 +
    // 7 = 12807.
    EXPECT_EQ(p.word, (ValueTriple{10 * 256, 200 * 256 + 255, 50 * 256 + 7}));
}

TEST(ParameterSizes, A16BitHalfNeedsItsPartnersPlaceAndKind)
{
    const DeviceTemplateRecord t = Empty();
    // Index 0 has no parameter before it to hold the coarse half, while index 1 has one.
    EXPECT_FALSE(SizeAllowedAt(t, 0, PARAM_KIND_DIMMER_FINE, SIZE_16BIT_FINE));
    EXPECT_TRUE(SizeAllowedAt(t, 1, PARAM_KIND_DIMMER_FINE, SIZE_16BIT_FINE));
    // Index 2 is the last of three, so no place is left for the fine half; index 1 still has one
    // after it.
    EXPECT_FALSE(SizeAllowedAt(t, 2, PARAM_KIND_PAN, SIZE_16BIT_COARSE));
    EXPECT_TRUE(SizeAllowedAt(t, 1, PARAM_KIND_PAN, SIZE_16BIT_COARSE));
    EXPECT_FALSE(SizeAllowedAt(t, 0, PARAMETER_KINDS - 1, SIZE_16BIT_COARSE));  // no kind after the last
    EXPECT_TRUE(SizeAllowedAt(t, 2, PARAM_KIND_PAN, SIZE_8BIT));
    // Index 3 lies past the count of three, where even a size that needs no partner is refused.
    EXPECT_FALSE(SizeAllowedAt(t, 3, PARAM_KIND_PAN, SIZE_8BIT));
}

TEST(ParameterHeadings, DefaultsOfTheCoarseAndFineKinds)
{
    ParameterProposal columns;
    // Starting from the fine kind, the first heading goes back to Pan: its home of 128 joined with
    // the fine home of 0 gives 128 * 256 = 32768.
    ASSERT_TRUE(FirstHeadingDefaults(PARAM_KIND_PAN_FINE, columns));
    EXPECT_EQ(columns.first, (ValueTriple{0, 255, 128}));
    EXPECT_EQ(columns.word, (ValueTriple{0, 65535, 32768}));
    ParameterProposal fine;
    // Starting from Pan, the fine heading goes on to Pan Fine and reaches the same 16-bit values.
    ASSERT_TRUE(FineHeadingDefaults(PARAM_KIND_PAN, fine));
    EXPECT_EQ(fine.fine, (ValueTriple{0, 255, 0}));
    EXPECT_EQ(fine.word, (ValueTriple{0, 65535, 32768}));
    // The empty kind has no fine kind to offer, so the click is refused.
    EXPECT_FALSE(FineHeadingDefaults(0, fine));
    // The last kind of the table is a fine kind: its own row, never one past the table.
    ParameterProposal last;
    ASSERT_TRUE(FineHeadingDefaults(PARAMETER_KINDS - 1, last));
    EXPECT_EQ(last.fine, (ValueTriple{0, 255, 0}));
}

TEST(ParameterStore, SixteenBitCoarseWritesBothHalvesAndTheLibraryTakesThePair)
{
    DeviceTemplateRecord t = Empty();
    // The halves expected below come from splitting each value: 65535 into 255 and 255, 32768 into
    // 128 and 0.
    ParameterEntry e{PARAM_KIND_PAN, PRECEDENCE_LTP, FADE_FADE, SIZE_16BIT_COARSE, {0, 65535, 32768}};
    ASSERT_EQ(StoreParameter(t, 0, e), STORE_DONE);
    const DeviceParameterRecord& coarse = t.parameters[0];
    const DeviceParameterRecord& fine = t.parameters[1];
    EXPECT_STREQ(coarse.name, "Pan");
    EXPECT_EQ(FormatParameterModeText(coarse.flags), "L F 16bC");
    EXPECT_EQ((ValueTriple{coarse.minValue, coarse.maxValue, coarse.homeValue}), (ValueTriple{0, 255, 128}));
    // Parameter 1 was never stored by a call of its own; its name, kind, modes, values and family
    // come from the write to parameter 0.
    EXPECT_STREQ(fine.name, "Pan Fine");
    EXPECT_EQ(fine.kind, PARAM_KIND_PAN_FINE);
    EXPECT_EQ(FormatParameterModeText(fine.flags), "L F 16bF");
    EXPECT_EQ((ValueTriple{fine.minValue, fine.maxValue, fine.homeValue}), (ValueTriple{0, 255, 0}));
    EXPECT_EQ(fine.family, FAMILY_MOVE);
    // The third parameter: an 8-bit dimmer, and the template is one the library takes.
    ASSERT_EQ(StoreParameter(t, 2, {PARAM_KIND_DIMMER, PRECEDENCE_HTP, FADE_FADE, SIZE_8BIT, {0, 255, 0}}), STORE_DONE);
    int invalid = -1;
    EXPECT_EQ(CheckParameterList(t, &invalid), 1) << invalid;
}

TEST(ParameterStore, SixteenBitFineWritesTheLowByteAndItsCoarsePartner)
{
    DeviceTemplateRecord t = Empty();
    // The partner starts with a home sub-function, so that the flags compared at the end show it
    // being dropped.
    t.parameters[0].flags = 3u << DEVPARAM_HOME_SUBFUNCTION_SHIFT;
    ASSERT_EQ(StoreParameter(t, 1, {PARAM_KIND_PAN_FINE, PRECEDENCE_LTP, FADE_FADE, SIZE_16BIT_FINE, {0, 65535, 300}}),
              STORE_DONE);
    // The home value 300 is 1 * 256 + 44: the fine parameter keeps 44 and the coarse one before it
    // gets 1.
    EXPECT_EQ(t.parameters[1].homeValue, 44);
    EXPECT_EQ(t.parameters[0].homeValue, 1);
    EXPECT_EQ(t.parameters[0].kind, PARAM_KIND_PAN);
    EXPECT_EQ(t.parameters[0].flags, 0x806u);  // the kind's defaults, 16-bit coarse; no home sub-function
}

TEST(ParameterStore, RefusalsWriteNoValues)
{
    // a is the parameter stored to; it matters for the two partner cases, where the place decides
    // the refusal.
    struct Row {
        ParameterEntry entry;
        int a;
        int result;
    };
    // The limits case has Min equal to Max, and the home case is one above Max. The coarse size
    // fails at index 2, the last parameter, and the fine size at index 0, the first.
    const Row rows[] = {
        {{0, PRECEDENCE_LTP, FADE_FADE, SIZE_8BIT, {0, 255, 0}}, 0, STORE_NO_KIND},
        {{PARAM_KIND_PAN, -1, FADE_FADE, SIZE_8BIT, {0, 255, 0}}, 0, STORE_NO_MODE},
        {{PARAM_KIND_PAN, PRECEDENCE_LTP, FADE_FADE, SIZE_8BIT, {200, 200, 200}}, 0, STORE_MIN},
        {{PARAM_KIND_PAN, PRECEDENCE_LTP, FADE_FADE, SIZE_8BIT, {10, 200, 201}}, 0, STORE_HOME},
        {{PARAM_KIND_PAN, PRECEDENCE_LTP, FADE_FADE, SIZE_16BIT_COARSE, {0, 65535, 0}}, 2, STORE_NO_PARTNER},
        {{PARAM_KIND_DIMMER_FINE, PRECEDENCE_HTP, FADE_FADE, SIZE_16BIT_FINE, {0, 65535, 0}}, 0, STORE_NO_PARTNER},
    };
    for (const Row& row : rows) {
        // A fresh template for each row, so that what one refusal has written, such as the kind
        // and name, cannot reach the next.
        DeviceTemplateRecord t = Empty();
        EXPECT_EQ(StoreParameter(t, row.a, row.entry), row.result);
        // OK stores the modes before it checks the values; a refusal before that stores no size.
        const bool modesStored = row.result == STORE_MIN || row.result == STORE_HOME;
        // The loop covers the whole array, not just the three parameters in use, so a stray write
        // to a partner would be found too. The maximum is a good witness, as each entry's Max is
        // above zero.
        for (const DeviceParameterRecord& p : t.parameters) {
            EXPECT_EQ(p.maxValue, 0);
            if (!modesStored) {
                EXPECT_EQ(p.flags & DEVPARAM_FLAGS_MASK & ~0xFu, 0u) << "no size stored";
            }
        }
    }
}

}  // namespace
