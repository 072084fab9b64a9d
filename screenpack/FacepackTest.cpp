/*
 * Loads one resource pack into a module and holds what it hands out to the tables below:
 * identifiers, templates with their controls, pictures and version strings. The fixture runs every
 * test once per entry of kPackCases and loads that entry's pack before the test body starts. The
 * bodies then reach the pack either through functions looked up by name or through its templates
 * and rendered pixels. The position in an expected table is the position in the table the pack
 * fills, so reordering one means reordering the other. The size class of the case sets the
 * expected font size and bitmap scale. Only one pack may be loaded in the process at a time, which
 * governs how the tests load and unload.
 */
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"

#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/WindowMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace facepack;

// One row of the picture tables, sizes in pixels. Bitmaps and icons share the type, but the
// rendering test scales only the bitmap sizes by the size class.
struct ExpectedPicture {
    int32_t id;
    int width, height, bitsPerPixel;
};

// The identifiers every pack hands out, entry by entry: the numbers the console and the saved
// layouts know the templates by, kept here as written so that a change to the table shows.
constexpr int32_t kExpectedDialogs[129] = {
    475,   469,   684,   682,   109,   591,   215,   208,   207,   649,   17000, 107,   405, 642, 193,   152, 194,
    318,   302,   394,   320,   317,   366,   637,   367,   418,   594,   323,   324,   129, 531, 732,   467, 624,
    151,   321,   669,   587,   196,   968,   327,   236,   659,   632,   140,   216,   440, 195, 260,   130, 104,
    608,   611,   610,   618,   606,   660,   609,   603,   226,   227,   305,   244,   726, 680, 727,   636, 692,
    17019, 154,   697,   575,   553,   556,   646,   582,   581,   577,   578,   710,   713, 712, 716,   711, 714,
    715,   690,   721,   970,   969,   720,   568,   132,   17001, 17003, 17004, 133,   106, 108, 17014, 110, 17012,
    17005, 17006, 17007, 17008, 17017, 17009, 17010, 17011, 17013, 17015, 17016, 17018, 112, 124, 144,   146, 148,
    150,   153,   161,   166,   168,   170,   172,   231,   237,   245,
};

// Identifier, then width x height at bits per pixel in the low-resolution pack.
constexpr ExpectedPicture kExpectedBitmaps[56] = {
    {544, 64, 64, 24},   {545, 64, 64, 24},   {546, 64, 64, 24},   {101, 64, 64, 24},   {102, 64, 64, 24},
    {496, 576, 120, 24}, {495, 736, 120, 24}, {576, 64, 64, 24},   {656, 561, 270, 24}, {439, 128, 128, 24},
    {442, 128, 128, 24}, {443, 128, 128, 24}, {441, 128, 128, 24}, {296, 32, 32, 24},   {407, 32, 32, 24},
    {297, 32, 32, 24},   {298, 32, 32, 24},   {295, 32, 32, 24},   {401, 707, 64, 24},  {108, 64, 128, 24},
    {651, 32, 32, 24},   {399, 64, 320, 24},  {304, 48, 48, 24},   {419, 96, 96, 24},   {592, 48, 48, 24},
    {396, 16, 16, 24},   {397, 16, 16, 24},   {395, 16, 16, 24},   {734, 16, 16, 24},   {398, 96, 96, 24},
    {548, 256, 256, 1},  {549, 16, 256, 1},   {662, 48, 48, 24},   {663, 48, 48, 24},   {708, 48, 48, 24},
    {709, 48, 48, 24},   {607, 600, 48, 24},  {303, 96, 96, 24},   {698, 96, 96, 24},   {588, 96, 96, 24},
    {589, 96, 96, 24},   {590, 96, 96, 24},   {307, 96, 96, 24},   {306, 96, 96, 24},   {912, 32, 32, 24},
    {242, 480, 320, 24}, {728, 732, 188, 24}, {204, 128, 128, 24}, {703, 48, 48, 24},   {704, 48, 48, 24},
    {705, 48, 48, 24},   {706, 48, 48, 24},   {377, 256, 256, 24}, {111, 256, 256, 24}, {142, 256, 256, 1},
    {143, 512, 512, 1},
};

// Same row layout as the bitmaps, but these sizes are compared unscaled, so they hold for packs of
// every size class.
constexpr ExpectedPicture kExpectedIcons[61] = {
    {926, 32, 32, 24}, {923, 16, 16, 24}, {555, 16, 16, 24}, {241, 16, 16, 24}, {579, 48, 48, 32}, {580, 48, 48, 32},
    {158, 16, 16, 24}, {159, 16, 16, 24}, {160, 16, 16, 24}, {175, 8, 16, 24},  {174, 8, 16, 24},  {177, 8, 16, 24},
    {176, 8, 16, 24},  {178, 96, 96, 24}, {179, 48, 48, 24}, {185, 16, 16, 24}, {181, 16, 16, 24}, {180, 16, 16, 24},
    {182, 16, 16, 24}, {183, 16, 16, 24}, {184, 16, 16, 24}, {186, 16, 16, 24}, {187, 16, 16, 24}, {188, 16, 16, 24},
    {189, 16, 16, 24}, {190, 16, 16, 24}, {191, 16, 16, 24}, {192, 16, 16, 24}, {193, 16, 16, 24}, {194, 16, 16, 24},
    {195, 16, 16, 24}, {196, 16, 16, 24}, {197, 16, 16, 24}, {198, 16, 16, 24}, {199, 16, 16, 24}, {200, 16, 16, 24},
    {201, 16, 16, 24}, {202, 16, 16, 24}, {203, 16, 16, 24}, {204, 16, 16, 24}, {205, 16, 16, 24}, {206, 16, 16, 24},
    {207, 16, 16, 24}, {208, 16, 16, 24}, {209, 16, 16, 24}, {210, 16, 16, 24}, {211, 16, 16, 24}, {212, 16, 16, 24},
    {213, 16, 16, 24}, {214, 16, 16, 24}, {215, 16, 16, 24}, {216, 16, 16, 24}, {217, 16, 16, 24}, {218, 16, 16, 24},
    {219, 16, 16, 24}, {220, 16, 16, 24}, {221, 16, 16, 24}, {222, 16, 16, 24}, {223, 16, 16, 24}, {224, 16, 16, 24},
    {225, 16, 16, 24},
};

using GetResourceIdsFn = int (*)(int32_t*, int32_t*, int32_t*);

// gtest builds a new fixture for each test and case, so a test may unload its pack without
// affecting the next one.
class FacepackTest : public ::testing::TestWithParam<PackCase> {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use the pack without
    // checking again that it loaded. The streamed error text tells why the load failed.
    void SetUp() override { ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error(); }

    // Since a second pack is refused while one is loaded, this module has to let go of its pack
    // with the fixture before another SetUp in the same process can load.
    ui::ResourceModule pack;
};

// Prefills the three tables with a marker, lets the pack write its identifiers, then compares the
// written part with the expected numbers and looks for the marker in the dialog and icon entries
// after it.
TEST_P(FacepackTest, FillsItsTablesAndLeavesTheEntriesPastThemUntouched)
{
    // The symbol comes back untyped, so the compiler cannot check this cast. GetResourceIdsFn has
    // to match the exported function in argument order (dialogs, bitmaps, icons) and in return
    // type.
    auto fill = reinterpret_cast<GetResourceIdsFn>(pack.Symbol("FACEPACK_GetResourceIDs"));
    ASSERT_NE(fill, nullptr);
    // Any value that is no identifier would do. It must stay out of the expected tables, or an
    // entry the pack never wrote could pass for a filled one.
    constexpr int32_t kUntouched = -7;
    // The buffers have the full table sizes rather than the entry counts, which leaves room behind
    // the filled part where a write too far shows up as a changed marker.
    std::vector<int32_t> dialogs(kDialogIdTableSize, kUntouched), bitmaps(kBitmapIdTableSize, kUntouched),
        icons(kIconIdTableSize, kUntouched);
    EXPECT_EQ(fill(dialogs.data(), bitmaps.data(), icons.data()), 1);
    // The loop runs to the pack's entry count but indexes the expected array, so
    // kFacepackDialogEntries must not exceed its 129 elements. The bitmap and icon loops depend in
    // the same way on 56 and 61.
    for (int e = 0; e < kFacepackDialogEntries; ++e)
        EXPECT_EQ(dialogs[e], kExpectedDialogs[e]) << "dialog entry " << e;
    // The first index checked is the one right after the last filled entry, so a table that grew
    // by a single entry already fails here.
    for (int e = kFacepackDialogEntries; e < kDialogIdTableSize; ++e)
        EXPECT_EQ(dialogs[e], kUntouched) << "dialog entry " << e;
    for (int e = 0; e < kFacepackBitmapEntries; ++e)
        EXPECT_EQ(bitmaps[e], kExpectedBitmaps[e].id) << "bitmap entry " << e;
    for (int e = 0; e < kFacepackIconEntries; ++e)
        EXPECT_EQ(icons[e], kExpectedIcons[e].id) << "icon entry " << e;
    for (int e = kFacepackIconEntries; e < kIconIdTableSize; ++e)
        EXPECT_EQ(icons[e], kUntouched) << "icon entry " << e;
}

// Puts each expected table in a set, where a repeated number collapses and leaves the set smaller
// than the table. It reads only the expected arrays; the result carries over to the pack because
// the table-filling test holds the pack to the same numbers.
TEST_P(FacepackTest, IdentifiersAreUniqueWithinEachTable)
{
    std::set<int32_t> dialogs(std::begin(kExpectedDialogs), std::end(kExpectedDialogs));
    // Each kind has its own set because numbers may recur between kinds: 204 is both a bitmap and
    // an icon, and 193 both a dialog and an icon.
    std::set<int32_t> bitmaps, icons;
    for (const auto& b : kExpectedBitmaps)
        bitmaps.insert(b.id);
    for (const auto& i : kExpectedIcons)
        icons.insert(i.id);
    // The counts are written out, so adding an entry to an expected table means raising its number
    // here as well as its array bound.
    EXPECT_EQ(dialogs.size(), 129u);
    EXPECT_EQ(bitmaps.size(), 56u);
    EXPECT_EQ(icons.size(), 61u);
}

// Looks up each template by its expected identifier and checks its font, then examines one
// template's geometry in detail and ends with a lookup that must find nothing.
TEST_P(FacepackTest, EveryTemplateItNamesLoadsInTheFontOfItsClass)
{
    for (int e = 0; e < kFacepackDialogEntries; ++e) {
        // Adds the entry index to any failure message below, as the checks themselves do not say
        // which entry they were on.
        SCOPED_TRACE(e);
        const ui::DialogTemplate* tmpl = pack.FindTemplate(kExpectedDialogs[e]);
        // Must be an ASSERT, since the next lines dereference the pointer. It ends the whole test,
        // so the entries after a missing template are not looked at in that run.
        ASSERT_NE(tmpl, nullptr);
        EXPECT_EQ(tmpl->id, kExpectedDialogs[e]);
        // One point more per size class: class 0 expects 8 points and class 3 expects 11.
        EXPECT_EQ(tmpl->pointSize, 8 + GetParam().sizeClass);
        // IDD_MIB_ENTRY is compared with the position in the table, not with the identifier stored
        // there. That one entry keeps a different font face from all the others.
        EXPECT_STREQ(tmpl->fontFace, e == IDD_MIB_ENTRY ? "MS Shell Dlg" : "Microsoft Sans Serif");
    }
    const ui::DialogTemplate* cells = pack.FindTemplate(IDD_CELL_RECT_TEMPLATE);
    ASSERT_NE(cells, nullptr);
    EXPECT_STREQ(cells->caption, "CellRectTemplate");
    // Checked before the controls are indexed, because elements 0 to 2 are read below.
    ASSERT_EQ(cells->controlCount, 3);
    EXPECT_EQ(cells->controls[0].id, IDC_CELL_CHAN_TEMPLATE);
    EXPECT_EQ(cells->controls[0].cx, 366);
    EXPECT_EQ(cells->controls[0].cy, 182);
    // Controls are addressed by their order in the template here, so swapping them fails the test
    // even if the identifiers stay right. The three heights are 182, 122 and 242.
    EXPECT_EQ(cells->controls[1].cy, 122);
    EXPECT_EQ(cells->controls[2].cy, 242);
    // The number has to stay absent from the pack's templates. An unknown identifier must give
    // null, which callers can test for, rather than some default template.
    constexpr int kNoSuchTemplate = 12345;
    EXPECT_EQ(pack.FindTemplate(kNoSuchTemplate), nullptr);
}

// A template and the control identifiers it has to contain. The list is a vector because the rows
// differ in length, from one identifier to several dozen.
struct NamedControls {
    int32_t templateId;
    std::vector<int> ids;
};

// Collects the control identifiers of each listed template, rejecting repeats, and then looks for
// every required one among them. Controls that the template has beyond its row are accepted, so a
// row need not be complete.
TEST_P(FacepackTest, TemplatesHoldTheControlsTheirDialogsName)
{
    // A new dialog is covered by adding a row. Identifiers need to be unique only within one
    // template: the two edit popups both use IDC_EDIT_POPUP_FIELD, and IDOK and IDCANCEL recur in
    // many rows.
    const NamedControls rows[] = {
        {IDD_CELL_RECT_TEMPLATE, {IDC_CELL_CHAN_TEMPLATE, IDC_CELL_PATCH_TEMPLATE, IDC_CELL_OUT_TEMPLATE}},
        {IDD_MAIN_CONSOLE, {IDC_MAIN_CHANNEL_HEADER, IDC_MAIN_CHANNEL_GRID, IDC_MAIN_CUE_HEADER,
                            IDC_MAIN_CUE_LIST,       IDC_MAIN_LEVEL_EDITOR, IDC_MAIN_SUB_HEADER,
                            IDC_MAIN_SUB_STRIPS,     IDC_MAIN_STATUS_LINE,  IDC_MAIN_GO,
                            IDC_MAIN_HOLD,           IDC_MAIN_BACK,         IDC_MAIN_SEQ_PLUS,
                            IDC_MAIN_SEQ_MINUS,      IDC_MAIN_SEQ_RESTART,  IDC_MAIN_GOTO,
                            IDC_MAIN_NEXT,           IDC_MAIN_RECORD,       IDC_MAIN_LOAD,
                            IDC_MAIN_CLEAR,          IDC_MAIN_PARK,         IDC_MAIN_GROUPS,
                            IDC_MAIN_OUTPUTS,        IDC_MAIN_NEW,          IDC_MAIN_LIST,
                            IDC_MAIN_DEVICES,        IDC_MAIN_PALETTES,     IDC_MAIN_MORE,
                            IDC_MAIN_CROSSFADE,      IDC_MAIN_PATCH,        IDC_MAIN_EDITOR,
                            IDC_MAIN_SETUP,          IDC_MAIN_SAVE,         IDC_MAIN_HELP,
                            IDC_MAIN_QUIT,           IDC_MAIN_SHOWS,        IDC_MAIN_PAGE_PREVIOUS,
                            IDC_MAIN_PAGE_RELOAD,    IDC_MAIN_PAGE_NEXT}},
        {IDD_GOTO_CUE, {IDC_GOTO_CUE_NUMBER, IDC_GOTO_CUE_LIST}},
        {IDD_START,
         {IDC_START_RUN, IDC_START_MANUAL, IDC_START_DMX_SETUP, IDC_START_SACN_SETUP, IDC_START_TOOLS, IDC_START_QUIT,
          IDC_START_RUN_OPTIONS, IDC_START_RUN_FRAME, IDC_START_MANUAL_FRAME, IDC_START_SETUP_FRAME,
          IDC_START_TOOLS_FRAME, IDC_START_QUIT_FRAME, IDC_START_STATUS}},
        {IDD_START_OPTIONS,
         {IDC_START_OPTIONS_TOPMOST, IDC_START_OPTIONS_WINDOWS_PATHS, IDC_START_OPTIONS_SCREEN_SIZE, ui::IDOK,
          ui::IDCANCEL}},
        {IDD_TOOLS, {IDC_TOOLS_LIST, IDC_TOOLS_DESCRIPTION, IDC_TOOLS_EXECUTE}},
        {IDD_QUIT, {IDC_QUIT_CHOICE, IDC_QUIT_PICTURE, ui::IDOK, ui::IDCANCEL}},
        {IDD_SPLASH, {IDC_SPLASH_MESSAGES, IDC_SPLASH_DMX_LAMP, ui::IDCANCEL}},
        {IDD_GRAND_MASTER, {IDC_GM_FADER, IDC_GM_PERCENT, IDC_GM_BLACKOUT, IDC_GM_FREEZE, IDC_GM_XOUTBO}},
        {IDD_INDEPENDENTS,
         {IDC_INDEPENDENTS_PANEL1, IDC_INDEPENDENTS_PANEL2, IDC_INDEPENDENTS_PANEL3, IDC_INDEPENDENTS_PANEL4,
          IDC_INDEPENDENTS_PANEL5, IDC_INDEPENDENTS_PANEL6, IDC_INDEPENDENTS_PANEL7, IDC_INDEPENDENTS_PANEL8}},
        {IDD_INDEPENDENT_PANEL,
         {IDC_INDEPENDENT_LABEL, IDC_INDEPENDENT_LEVEL, IDC_INDEPENDENT_FADER, IDC_INDEPENDENT_KEY}},
        {IDD_INDEPENDENT_NAME, {IDC_INDEPENDENT_NAME_FIELD}},
        {IDD_SETUP,
         {IDC_SETUP_PROGRAM, IDC_SETUP_SHOW, IDC_SETUP_MISC, IDC_SETUP_MIDI, IDC_SETUP_NETWORK, IDC_SETUP_REMOTE,
          IDC_SETUP_ABOUT, IDC_SETUP_PAGE_CORNER}},
        {IDD_PATCH_GROUP,
         {IDC_PATCH_GROUP_FIRST_CHANNEL, IDC_PATCH_GROUP_LAST_CHANNEL, IDC_PATCH_GROUP_FIRST_DIMMER,
          IDC_PATCH_GROUP_PATCH, IDC_PATCH_GROUP_UNPATCH}},
        {IDD_PATCH_LIST, {IDC_PATCH_LIST_REPORT}},
        {IDD_DIRECT_MOVER,
         {IDC_MOVER_DEVICE, IDC_MOVER_PAN, IDC_MOVER_TILT, IDC_MOVER_PAN_MIN, IDC_MOVER_PAN_MAX, IDC_MOVER_TILT_MIN,
          IDC_MOVER_TILT_MAX, IDC_MOVER_PAN_HOME, IDC_MOVER_TILT_HOME}},
        {IDD_PATCH,
         {IDC_PATCH_CHANNEL_GRID,
          IDC_PATCH_DIMMER_GRID,
          IDC_PATCH_COMMAND,
          IDC_PATCH_CHANNEL_PAGE_DOWN,
          IDC_PATCH_CHANNEL_PAGE_UP,
          IDC_PATCH_DIMMER_PAGE_DOWN,
          IDC_PATCH_DIMMER_PAGE_UP,
          IDC_PATCH_UNIVERSE,
          IDC_PATCH_LIVE_CHECK,
          IDC_PATCH_CHANNEL,
          IDC_PATCH_TO,
          IDC_PATCH_CLEAR_ALL,
          IDC_PATCH_ONE_TO_ONE,
          IDC_PATCH_GROUP,
          IDC_PATCH_CONNECT,
          IDC_PATCH_DISCONNECT,
          IDC_PATCH_MAX_LEVEL,
          IDC_PATCH_CURVE,
          IDC_PATCH_EDIT_CURVE,
          IDC_PATCH_SET_PARAMS,
          IDC_PATCH_DEFAULT_PARAMS,
          IDC_PATCH_LIST,
          IDC_PATCH_RESTORE}},
        {IDD_TAPTEMPO,
         {IDC_TAPTEMPO_ENABLE, IDC_TAPTEMPO_TARGET_LABEL, IDC_TAPTEMPO_TARGET, IDC_VUMETER_ENABLE,
          IDC_VUMETER_ENABLE_LABEL, IDC_VUMETER_TARGET_LABEL, IDC_VUMETER_TARGET, IDC_VUMETER_SOURCE_LABEL,
          IDC_VUMETER_SOURCE, IDC_VUMETER_TRIGGER_LABEL, IDC_VUMETER_TRIGGER, IDC_VUMETER_LEVEL, IDC_TAPTEMPO_LAMP,
          IDC_TAPTEMPO_RECORD}},
        {IDD_EDIT_POPUP_CHILD, {IDC_EDIT_POPUP_FIELD}},
        {IDD_EDIT_POPUP_MODAL, {IDC_EDIT_POPUP_FIELD}},
        {IDD_RECORD_CUE, {IDC_RECORD_CUE_NUMBER, ui::IDOK, ui::IDCANCEL}},
        {IDD_DMX_VALUE_POPUP, {IDC_DMX_VALUE_FIELD}},
        {IDD_DMX_ADDRESS_POPUP, {IDC_DMX_ADDRESS_FIELD}},
        {IDD_DMX_TEXT_POPUP, {IDC_DMX_TEXT_FIELD}},
        {IDD_PALETTE_SELECT, {IDC_PALETTE_SELECT_LIST}},
        {IDD_RENAME, {IDC_RENAME_OLD_NAME, IDC_RENAME_NEW_NAME, ui::IDOK, ui::IDCANCEL}},
        {IDD_SYSINIT, {IDC_SYSINIT_PROGRESS, IDC_SYSINIT_STEPS, IDC_SYSINIT_PICTURE}},
        {IDD_DEVICE_MASTER_FRAME, {IDC_DEVICE_MASTER_SUBMASTER, IDC_DEVICE_MASTER_MOVER}},
        {IDD_LAYER_EDITOR,
         {IDC_LAYER_GRID, IDC_LAYER_COUNT, IDC_LAYER_CLEAR, IDC_LAYER_GET_FROM_SHOW, IDC_LAYER_COMMAND,
          IDC_LAYER_INSERT, IDC_LAYER_DELETE, ui::IDOK}},
        {IDD_MIDI_NOTES, {IDC_MIDI_NOTES_LIST, IDC_MIDI_NOTES_CHANNEL}},
        {IDD_DMX_SETUP,
         {IDC_DMX_SETUP_LINE1,
          IDC_DMX_SETUP_LINE2,
          IDC_DMX_SETUP_LINE3,
          IDC_DMX_SETUP_LINE4,
          IDC_DMX_SETUP_PICTURE,
          IDC_DMX_SETUP_RATE_FRAME,
          IDC_DMX_SETUP_BREAK_FRAME,
          IDC_DMX_SETUP_MAB_FRAME,
          IDC_DMX_SETUP_RATE_SLIDER,
          IDC_DMX_SETUP_BREAK_SLIDER,
          IDC_DMX_SETUP_MAB_SLIDER,
          IDC_DMX_SETUP_RATE_VALUE,
          IDC_DMX_SETUP_BREAK_VALUE,
          IDC_DMX_SETUP_MAB_VALUE,
          IDC_DMX_SETUP_RATE_VALUE_FRAME,
          IDC_DMX_SETUP_BREAK_VALUE_FRAME,
          IDC_DMX_SETUP_MAB_VALUE_FRAME,
          IDC_DMX_SETUP_RATE_MIN,
          IDC_DMX_SETUP_RATE_MAX,
          IDC_DMX_SETUP_BREAK_MIN,
          IDC_DMX_SETUP_BREAK_MAX,
          IDC_DMX_SETUP_MAB_MIN,
          IDC_DMX_SETUP_MAB_MAX,
          IDC_DMX_SETUP_RATE_UNIT,
          IDC_DMX_SETUP_BREAK_UNIT,
          IDC_DMX_SETUP_MAB_UNIT,
          IDC_DMX_SETUP_RATE_DEFAULT,
          IDC_DMX_SETUP_BREAK_DEFAULT,
          IDC_DMX_SETUP_MAB_DEFAULT,
          IDC_DMX_SETUP_DRIVER_INFO,
          ui::IDOK,
          ui::IDCANCEL}},
        {IDD_DMX_SCAN, {IDC_DMX_SCAN_LINE1, IDC_DMX_SCAN_LINE2, ui::IDOK, ui::IDCANCEL}},
        {IDD_DMX_PROMPT, {IDC_DMX_PROMPT_TEXT, ui::IDOK, ui::IDCANCEL}},
        {IDD_DMX_RESTART, {IDC_DMX_RESTART_DEVICE}},
        {IDD_NETWORK_SHOW_TRANSFER,
         {IDC_XFER_DESTINATION, IDC_XFER_HOST_NAME, IDC_XFER_SHOW, IDC_XFER_OPTIONS, IDC_XFER_SEND_SHOW}},
    };
    for (const NamedControls& row : rows) {
        SCOPED_TRACE(row.templateId);
        const ui::DialogTemplate* tmpl = pack.FindTemplate(row.templateId);
        ASSERT_NE(tmpl, nullptr);
        // Declared inside the loop so that each template starts with an empty set; identifiers
        // shared between templates would otherwise count as repeats.
        std::set<int> present;
        for (uint16_t i = 0; i < tmpl->controlCount; ++i) {
            int id = tmpl->controls[i].id;
            // By Windows convention -1 marks controls that no code addresses, such as fixed
            // labels. Several may sit in one template, so they are left out of the uniqueness
            // check.
            if (id != -1) {
                // The second member of the result is false when the identifier was already in the
                // set, which is how a duplicate is caught. A duplicate matters because a lookup by
                // identifier could reach only one of the two controls.
                EXPECT_TRUE(present.insert(id).second) << "control " << id << " twice";
            }
        }
        // A set's count is 0 or 1, so this is a plain membership test. It continues after a
        // failure and thus lists every missing control of the template in one run.
        for (int id : row.ids)
            EXPECT_EQ(present.count(id), 1u) << "control " << id;
    }
}

// Renders every picture in the expected tables and compares the size and depth reported along with
// the pixels. Bitmap sizes are scaled for the size class first; icon sizes are not.
TEST_P(FacepackTest, EveryBitmapAndIconItNamesRenders)
{
    // The larger classes carry larger bitmaps, by the screen-size factor of their class.
    constexpr double kFactor[4] = {1.0, 1.125, 1.25, 1.375};
    // The size class indexes the four factors directly, so it must lie between 0 and 3. A fifth
    // class would need a factor of its own here.
    double f = kFactor[GetParam().sizeClass];
    for (const auto& b : kExpectedBitmaps) {
        SCOPED_TRACE(b.id);
        ui::ImageInfo info{};
        auto pixels = ui::RenderImagePixels(pack, ui::ImageKind::Bitmap, b.id, info);
        ASSERT_FALSE(pixels.empty());
        // Adding 0.5 before the cast rounds to the nearest pixel. Bitmap 656 is 561 by 270; at
        // 1.125 that gives 631.125 and 303.75, so 631 by 304, where plain truncation would give
        // 303. The factors are whole eighths, which a double holds exactly, so no rounding error
        // creeps in.
        EXPECT_EQ(info.width, int(b.width * f + 0.5));
        EXPECT_EQ(info.height, int(b.height * f + 0.5));
        EXPECT_EQ(info.bitsPerPixel, b.bitsPerPixel);
    }
    // For these only the presence of pixels is checked; no size or depth is expected of them.
    for (int32_t extra : {IDB_EXTRA1, IDB_EXTRA2, IDB_EXTRA3, IDB_EXTRA4, IDB_EXTRA5, IDB_EXTRA6}) {
        ui::ImageInfo info{};
        EXPECT_FALSE(ui::RenderImagePixels(pack, ui::ImageKind::Bitmap, extra, info).empty()) << extra;
    }
    for (const auto& i : kExpectedIcons) {
        SCOPED_TRACE(i.id);
        ui::ImageInfo info{};
        auto pixels = ui::RenderImagePixels(pack, ui::ImageKind::Icon, i.id, info);
        ASSERT_FALSE(pixels.empty());
        // Compared without the factor: an icon of 16 by 16 has to stay that size in the larger
        // classes too.
        EXPECT_EQ(info.width, i.width);
        EXPECT_EQ(info.height, i.height);
        EXPECT_EQ(info.bitsPerPixel, i.bitsPerPixel);
    }
}

// The fixture already holds a pack, so every further load has to fail until that pack is unloaded.
TEST_P(FacepackTest, SecondPackInOneProcessIsRefusedWhileTheFirstIsLoaded)
{
    // The list includes the pack that is already loaded, so loading the same one a second time has
    // to be refused as well.
    for (const PackCase& other : kPackCases) {
        SCOPED_TRACE(other.suffix);
        // A new module for each attempt, so no state from one refused load can influence the next.
        ui::ResourceModule second;
        EXPECT_FALSE(second.Load(PackPath(other.suffix)));
    }
    // The unload has to come before the load below. Its success shows that the refusal ends with
    // the unload and that the failed attempts left nothing behind that blocks a later load.
    pack.Unload();
    ui::ResourceModule again;
    EXPECT_TRUE(again.Load(PackPath(GetParam().suffix))) << again.Error();
}

// Queries the version strings by key through the exported function. Among the values checked, only
// the internal name varies from pack to pack.
TEST_P(FacepackTest, VersionBlockNamesThePackAndItsProduct)
{
    using VersionFn = const char* (*)(const char*);
    auto version = reinterpret_cast<VersionFn>(pack.Symbol("FACEPACK_GetVersionValue"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version("CompanyName"), "Kelmarin");
    EXPECT_STREQ(version("FileDescription"), "Brevantor Main Screen Resources Library");
    EXPECT_STREQ(version("FileVersion"), "4.3.5.1");
    EXPECT_STREQ(version("ProductName"), "Brevantor");
    // The internal name ends in the same suffix that selects the file to load, so a pack built
    // under the wrong name is noticed here.
    EXPECT_EQ(std::string(version("InternalName")), std::string("Facepack120") + GetParam().suffix);
    // A key the block does not carry must give a null pointer, not an empty string.
    EXPECT_EQ(version("Comments"), nullptr);
}

// A case added to kPackCases gets all the tests above without further changes. The suffix becomes
// part of the test name, and gtest accepts only non-empty, unique names made of letters, digits
// and underscores, so suffixes must keep to that.
INSTANTIATE_TEST_SUITE_P(Packs, FacepackTest, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
