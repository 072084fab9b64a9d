/*
 * Builds the table of ready-made edit field descriptions and puts one such description onto an
 * edit control. Three small factories fill one kind of callback each, for whole numbers, validated
 * text or decimal numbers, and Spec joins the result to a mode, a look and a length limit. A
 * dialog picks a row by its StockEditSpec index and hands it, or a changed copy, to
 * ApplyEditFieldSpec, which must run on the UI thread.
 */
#include "console/screen/StockEditFields.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/StockEditCallbacks.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

namespace {

constexpr uint32_t STYLE_SYS_KEEP = TEXT_STYLE_KEEP_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT;    // 0x301
constexpr uint32_t STYLE_SYS_GIVEN = TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT;  // 0x302

// Placement, colours, margins and styleRemove keep the struct's defaults, so a stock row has zero
// margins and removes no style bits.
EditFieldSpec Spec(int32_t mode, uint32_t textStyle, uint32_t styleAdd, int32_t limit, EditCallbacks callbacks)
{
    EditFieldSpec spec;
    spec.mode = mode;
    spec.textStyle = textStyle;
    spec.styleAdd = styleAdd;
    spec.textLimit = limit;
    spec.callbacks = callbacks;
    return spec;
}

// Parser and formatter get the same packed bounds, so the two cannot drift apart. The bounds are
// 16 bits wide, which makes 65535 the largest maximum a row can ask for.
EditCallbacks IntRange(EditCallbacks::IntParser parse, EditCallbacks::IntFormatter format, uint16_t min, uint16_t max)
{
    EditCallbacks c;
    c.intParser = parse;
    c.intParserC1 = PackedRange::Pack(min, max);
    c.intFormatter = format;
    c.intFormatterC1 = PackedRange::Pack(min, max);
    return c;
}

EditCallbacks Validated(EditCallbacks::Validator validate, intptr_t context)
{
    EditCallbacks c;
    c.validator = validate;
    c.validatorC1 = context;
    return c;
}

EditCallbacks FloatPair(EditCallbacks::FloatParser parse, EditCallbacks::FloatFormatter format)
{
    EditCallbacks c;
    c.floatParser = parse;
    c.floatFormatter = format;
    return c;
}

// Made once per list font: making it asks the system for its faces, which costs more than the
// rest of a popup's opening.
const wxFont& ListFontForFields()
{
    // The cache key is the ListFont pointer, so a changed pointer makes the font anew on the next
    // call. These statics have no lock; the sole caller asserts the UI thread first.
    static const ListFontSpec* madeFor = nullptr;
    static wxFont font;
    if (!font.IsOk() || madeFor != TheLookTables().ListFont) {
        font = MakeListFont();
        madeFor = TheLookTables().ListFont;
    }
    return font;
}

}  // namespace

// Row order must follow StockEditSpec, since a row does not name its index: the thirteenth row is
// index 12, EDITSPEC_PAGE_NAME, with 16 characters. One row too many fails to compile, but one too
// few leaves a default spec at the end.
const std::array<EditFieldSpec, EDITSPEC_COUNT> StockEditFieldSpecs = {
    Spec(EDITPOPUP_INT, STYLE_SYS_KEEP, ES_CENTER, 3,
         IntRange(ParseFreeNumberInRange, FormatIntInRangeBlankAtMin, 1, 512)),
    Spec(EDITPOPUP_VALIDATED_TEXT, STYLE_SYS_GIVEN, 0, 0, Validated(ValidateNumberListText, 0)),
    Spec(EDITPOPUP_VALIDATED_TEXT, STYLE_SYS_GIVEN, 0, 24, Validated(ValidateOptionalName, 0)),
    Spec(EDITPOPUP_INT, STYLE_SYS_GIVEN, ES_CENTER, 5, IntRange(ParseIntInRange, FormatIntInRange, 0, 65535)),
    Spec(EDITPOPUP_INT, TEXT_STYLE_KEEP_FONT, ES_CENTER, 3, IntRange(ParseIntInRange, FormatIntInRange, 1, 512)),
    Spec(EDITPOPUP_FLOAT, STYLE_SYS_GIVEN, ES_CENTER | ES_UPPERCASE, 7,
         FloatPair(ParseDeviceCueLinkField, FormatCueLinkField)),
    Spec(EDITPOPUP_INT, STYLE_SYS_KEEP, ES_CENTER, 3, IntRange(ParseIntInRange, FormatIntInRangeBlankAtMin, 1, 512)),
    Spec(EDITPOPUP_VALIDATED_TEXT, TEXT_STYLE_KEEP_FONT, 0, 30, Validated(ValidateNameText, 30)),
    Spec(EDITPOPUP_INT, TEXT_STYLE_KEEP_FONT, ES_CENTER, 2, IntRange(ParseIntInRange, FormatIntInRange, 1, 64)),
    Spec(EDITPOPUP_FLOAT, STYLE_SYS_GIVEN, ES_CENTER | ES_UPPERCASE, 6,
         FloatPair(ParseCueNumberText, FormatCueNumberText)),
    Spec(EDITPOPUP_VALIDATED_TEXT, 0, 0, 0, Validated(ValidateNameText, 0)),
    Spec(EDITPOPUP_VALIDATED_TEXT, STYLE_SYS_KEEP, 0, 24, Validated(ValidateNewGroupName, 1)),
    Spec(EDITPOPUP_VALIDATED_TEXT, STYLE_SYS_KEEP, 0, 16, Validated(ValidateOptionalName, 0)),
    Spec(EDITPOPUP_VALIDATED_TEXT, STYLE_SYS_GIVEN, 0, 20, Validated(ValidateOptionalName, 0)),
    Spec(EDITPOPUP_FLOAT, STYLE_SYS_GIVEN, ES_CENTER | ES_UPPERCASE, 7,
         FloatPair(ParseCueLinkField, FormatCueLinkField)),
    Spec(EDITPOPUP_INT, STYLE_SYS_GIVEN, ES_CENTER, 4, IntRange(ParseTimeText, FormatTimeText, 0, TIME_TEXT_MAX)),
    Spec(EDITPOPUP_INT, STYLE_SYS_GIVEN, ES_CENTER, 3, IntRange(ParseIntInRange, FormatIntInRange, 0, 255)),
    Spec(EDITPOPUP_INT, STYLE_SYS_GIVEN, ES_CENTER, 3, IntRange(ParseIntInRange, FormatIntInRange, 0, 100)),
    Spec(EDITPOPUP_INT, STYLE_SYS_GIVEN, ES_CENTER, 3, IntRange(ParseIntInRange, FormatIntInRange, 0, 127)),
};

void ApplyEditFieldSpec(CXPOPUPEditTextCtrl& edit, const EditFieldSpec& spec)
{
    UI_ASSERT_THREAD();
    edit.SetMaxLength(spec.textLimit != 0 ? unsigned(spec.textLimit) : 255u);
    edit.ChangeEditStyle(spec.styleRemove, spec.styleAdd);
    // The mask keeps the low 16 bits and the cast reads them as signed: -1 becomes 0xFFFF and then
    // -1 again, while 65536 becomes 0.
    edit.SetMarginsLeftRight(int16_t(spec.leftMargin & 0xFFFF), int16_t(spec.rightMargin & 0xFFFF));
    // The font is passed whatever the style bits say. It is a static, so its address stays valid
    // after this call.
    edit.SetTextStyle(int(spec.textStyle), spec.backColour, spec.textColour, &ListFontForFields());
    edit.SetCallbacks(spec.callbacks);
}
