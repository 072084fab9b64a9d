/*
 * Tests the built shared library from outside: it is opened with dlopen, its exports are looked up
 * by name, and their answers are compared with TEMPLATE_TABLE, the template files and literal
 * texts. The header tests compile small locales and call the library under each of them. Two
 * further tests run the dump tool and the build's template maker as separate processes and read
 * their output. BREVANTOR_SOURCE and BREVANTOR_BIN must be set for the tests that use them;
 * BREVANTOR_LIB falls back to "lib".
 */
#include "cuetext/Cueforge.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cuetext/CueforgeTable.h"
#include "platform/PlatformTestSupport.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace cueforge;

// The result holds a slash even with the fallback, so dlopen opens that very file instead of
// searching the system's library folders. The fallback is relative to the working directory.
std::string LibraryPath()
{
    const char* lib = std::getenv("BREVANTOR_LIB");
    return std::string(lib ? lib : "lib") + "/libCueforge.so";
}

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened yields an empty string,
// so the failure shows up in the caller's comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The library, loaded once, with its exports found by name.
class Cueforge {
public:
    // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the library's names out of the lookup of other modules.
    Cueforge() : m_module(dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    // Pointers obtained through Get and Body point into the library and must not be used after
    // this object is gone.
    ~Cueforge()
    {
        if (m_module)
            dlclose(m_module);
    }
    bool Loaded() const { return m_module != nullptr; }
    // The caller names the function type and nothing checks it against the export. An unknown name
    // gives a null pointer, which the wrappers below would call.
    template <class F> F Get(const char* name) const { return reinterpret_cast<F>(dlsym(m_module, name)); }

    // The ordinal table holds the dialects as pairs, size function first and body function second.
    // Code 203 belongs to dialect 2, so its size comes from entry 4 and its body from entry 5.
    // Because the dialect is derived from the code, this cannot ask one dialect about another's
    // code.
    int Size(int code) const
    {
        const int dialect = code < 100 ? 0 : code < 200 ? 1 : 2;
        return Get<int (*)(int)>(CueforgeOrdinals[dialect * 2].name)(code);
    }
    const char* Body(int code) const
    {
        const int dialect = code < 100 ? 0 : code < 200 ? 1 : 2;
        return Get<const char* (*)(int)>(CueforgeOrdinals[dialect * 2 + 1].name)(code);
    }
    // The template as the caller copies it: size bytes from the body.
    std::string Text(int code) const
    {
        // A null body, a size of 0 and the -1 of an unknown code all come out as an empty string.
        // The length is taken from the size function, not from a search for a NUL.
        const char* body = Body(code);
        const int size = Size(code);
        return body && size > 0 ? std::string(body, static_cast<std::size_t>(size)) : std::string();
    }
    int Header(char* buffer) const { return Get<int (*)(char*)>("CFRG_GetPrivateHeader")(buffer); }

private:
    void* m_module;
};

class CueforgeTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test looks up a name in a
    // null handle.
    void SetUp() override { ASSERT_TRUE(kit.Loaded()) << dlerror(); }
    Cueforge kit;
};

// The names of the functions the library's dynamic symbol table defines (what dlsym can find).
std::set<std::string> ExportedFunctions(const std::string& path)
{
    // dlsym can only confirm a name already known, so finding an unexpected export takes a walk
    // through the ELF file itself. This expects a 64-bit image in the machine's own byte order
    // with its section headers still present.
    const std::string image = ReadFile(path);
    std::set<std::string> names;
    // A missing or cut-off file ends here with an empty set, which then differs from the expected
    // names.
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // Entries are stepped by the size the header states and copied out with memcpy, since the
    // bytes in the string need not be aligned for the struct.
    for (int i = 0; i < header.e_shnum; ++i)
        std::memcpy(&sections[i], image.data() + header.e_shoff + i * header.e_shentsize, sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNSYM)
            continue;
        // For a dynamic symbol section, sh_link is the index of the string table that its st_name
        // offsets refer to.
        const Elf64_Shdr& strings = sections[s.sh_link];
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + s.sh_offset + at, sizeof symbol);
            // Undefined symbols are the functions the library imports, such as those of the C
            // library. Data symbols and weak or local functions are left out as well.
            if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC &&
                ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL)
                names.insert(image.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

TEST_F(CueforgeTest, ItsExportsAreExactlyTheOrdinalTable)
{
    // The check runs both ways: the loop proves that each listed name can be found and that
    // ordinals run from 1 to 7, and the set comparison fails on any extra global function.
    std::set<std::string> expected;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(CueforgeOrdinals[i].ordinal, i + 1);
        expected.insert(CueforgeOrdinals[i].name);
        EXPECT_NE(kit.Get<void*>(CueforgeOrdinals[i].name), nullptr) << CueforgeOrdinals[i].name;
    }
    EXPECT_EQ(ExportedFunctions(LibraryPath()), expected);
}

// Every code of the three dialects: the size is the byte count of the template file, the body those
// very bytes, no NUL, every line ended by CR LF.
TEST_F(CueforgeTest, EveryCodeServesItsTemplateFileWithItsSize)
{
    const std::string folder = std::string(std::getenv("BREVANTOR_SOURCE")) + "/cuetext/templates/";
    for (const TemplateRow& row : TEMPLATE_TABLE) {
        SCOPED_TRACE(row.code);
        // The table compiled into this test is the reference here, so a library built from another
        // table fails on its sizes even where the texts agree.
        EXPECT_EQ(kit.Size(row.code), row.size);
        if (row.resource == 0) {
            EXPECT_EQ(kit.Body(row.code), nullptr);
            continue;
        }
        ASSERT_NE(kit.Body(row.code), nullptr);
        const std::string text = kit.Text(row.code);
        // The files are UTF-8 while the library serves Windows-1252, so the comparison converts
        // first. The sizes in the table therefore count converted bytes: an accented letter is two
        // bytes in the file and one in the text.
        EXPECT_EQ(text, platform::Utf8ToCp1252(ReadFile(folder + row.file)));
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || text[i] == '\r') {
                // Either half of a line end must belong to a full pair. In "ENDDATA\r\n" the CR at
                // 7 and the LF at 8 both look at the two bytes from 7; a lone CR or LF finds
                // something else there.
                ASSERT_EQ(text.substr(text[i] == '\n' ? i - 1 : i, 2), "\r\n") << "at byte " << i;
            }
        }
    }
}

// Each dialect's pair of functions answers its own 16 codes only: -1 and null outside them, 0 and
// null for its codes without a text.
TEST_F(CueforgeTest, CodesOutsideADialectGiveMinusOneAndCodesWithoutTextZero)
{
    struct Row {
        int dialect;
        int code;
        int size;
    };
    // The section is the code minus dialect x 100 and must be 1 to 16. For dialect 1, code 100
    // gives 0 and 117 gives 17, both outside; for dialect 0, code 1100 stays 1100, so the hundreds
    // are not simply stripped off. The rows with size 0 are valid codes without a text.
    const Row rows[] = {
        {0, 0, -1},  {0, 17, -1}, {0, 101, -1}, {0, -1, -1},  {0, 201, -1}, {0, 2, 0},   {0, 6, 0},    {0, 12, 0},
        {0, 15, 0},  {0, 16, 0},  {1, 1, -1},   {1, 100, -1}, {1, 117, -1}, {1, 102, 0}, {1, 106, 0},  {1, 108, 0},
        {1, 112, 0}, {1, 115, 0}, {2, 200, -1}, {2, 217, -1}, {2, 116, -1}, {2, 1, -1},  {2, 301, -1}, {0, 1100, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dialect) + ":" + std::to_string(row.code));
        // The functions are picked by the row's dialect, not through kit.Size, which would send
        // code 101 to dialect 1 and never put the question to dialect 0.
        const auto size = kit.Get<int (*)(int)>(CueforgeOrdinals[row.dialect * 2].name);
        const auto body = kit.Get<const char* (*)(int)>(CueforgeOrdinals[row.dialect * 2 + 1].name);
        EXPECT_EQ(size(row.code), row.size);
        EXPECT_EQ(body(row.code), nullptr);
    }
}

TEST_F(CueforgeTest, CongoCueAndGroupTrailersAreTheSameText)
{
    // The two codes have separate resources, 103 and 107, so nothing but this test and the files
    // themselves keeps the texts equal.
    EXPECT_EQ(kit.Size(202), 50);
    EXPECT_EQ(kit.Text(202), kit.Text(206));
    EXPECT_EQ(kit.Text(202), "$$ATTRIBUTETIMES 0 0 0 0 0 0 0 0 0 100 100 100\r\n\r\n");
}

// The short templates as the console's export writes them, line by line.
TEST_F(CueforgeTest, ShortTemplatesAreByteForByteTheExportsLines)
{
    // Built from the bare settings so that the prefix and line end are written once. The closing
    // blank line is part of the template and of its 710 bytes.
    const std::string setup = [] {
        const char* settings[] = {"IDLEVEL 100",
                                  "STEPLEVEL 70",
                                  "GOTIME 1.0",
                                  "IRON OFF",
                                  "GOBACKTIME 1.0",
                                  "BEEP OFF",
                                  "OUTPUT ON",
                                  "ATMODE OFF",
                                  "STEPPERCENT 5",
                                  "FOLLOWON OFF",
                                  "TRANSPARENT ON",
                                  "FLASHONTIME OFF",
                                  "EFFECTSTEPTIME 0.1",
                                  "MIDICHANNEL 1",
                                  "MIDIKEYS 0",
                                  "MIDIFADERS 0",
                                  "MIDIPC OFF",
                                  "MSC 0",
                                  "MSCID 1",
                                  "PRINTERLINES 66",
                                  "MODIFY OFF",
                                  "BUILD ON",
                                  "MASTERTIMES OFF",
                                  "BOTHWAYS ON",
                                  "TIMESTOA OFF",
                                  "USESTEP OFF",
                                  "COLORTIME 3.0",
                                  "COLORPALETTE 2",
                                  "DEFAULTLANGUAGE OFF",
                                  "OUTPUTSIZE 60",
                                  "DEFAULTGOONGO ON",
                                  "GRANDMASTER ON",
                                  "RECORDMODE ON",
                                  "MASTERSINPLAY ON",
                                  "INHIBITMASTER OFF",
                                  "DISABLEJOYSTICK OFF"};
        std::string text = "! Setup\r\n";
        for (const char* s : settings)
            text += std::string("SET $") + s + "\r\n";
        return text + "\r\n";
    }();
    // All three dialects use this same line for section 11, 45 bytes with its CR LF: four groups
    // of three numbers after the fixed start.
    const std::string patch = "PATCH 1 %d<%d@%d %d<%d@%d %d<%d@%d %d<%d@%d\r\n";
    struct Row {
        int code;
        std::string text;
    };
    // The %s and %d are compared literally, as the library hands out patterns and fills in
    // nothing. Their number and order matter to whoever formats with them, so a changed
    // placeholder must fail here. The remaining codes that have a text, 202, 203, 206, 212, 213,
    // 215 and 216, are covered by the other tests.
    const Row rows[] = {
        {1, "CUE %s\r\nDOWN %s %s\r\nUP %s %s\r\nFOLLOWON %s\r\nTEXT %s\r\n"},
        {3, "! Cues\r\n\r\nCLEAR CUES\r\n\r\n"},
        {4, "ENDDATA\r\n"},
        {5, "GROUP %s\r\nTEXT %s\r\n"},
        {7, "! Groups\r\n\r\nCLEAR GROUPS\r\n\r\n"},
        {8, "CLEAR ALL\r\n\r\n"},
        {9, "IDENT 3:0\r\nMANUFACTURER KELMARIN\r\nCONSOLE BREVANTOR\r\n\r\n"},
        {10, "SUB %s %s\r\nDOWN %s %s\r\nTEXT %s\r\nUP %s %s\r\n"},
        {11, patch},
        {13, "! SubMasters\r\n\r\nCLEAR SUBMASTERS\r\n\r\n"},
        {14, "! Patch\r\nCLEAR PATCH\r\n\r\n"},
        {101, "CUE %s\r\nDOWN %s %s\r\nUP %s %s\r\n$$WAIT %s\r\n$$ATTRTIME 3.0\r\n$$GOONGO 1\r\n"},
        {103, "! Cues\r\n\r\n"},
        {104, "ENDDATA\r\n"},
        {105, "GROUP %s\r\n"},
        {107, "! Groups\r\n\r\n"},
        {109, "MANUFACTURER AVAB\r\nCONSOLE PRESTO\r\nIDENT 3:0\r\nCLEAR ALL\r\n\r\n\r\n"},
        {110, "$MASTCONT %s %s 0 0 0 0 100 ON\r\n"},
        {111, patch},
        {113, "! Effects\r\nCLEAR $EFFECT\r\n\r\n! Macros\r\nCLEAR $MACRO\r\n\r\n! Masters\r\n\r\n"},
        {114,
         "! Color Channel definitions\r\nCLEAR $ATTRLINK\r\n\r\n\r\n! Color Presets\r\nCLEAR $COLOR\r\n\r\n! Master "
         "Pages\r\nCLEAR $MASTPAGE\r\n\r\n! Patch\r\nCLEAR PATCH\r\n"},
        {116, setup},
        {201, "CUE %s\r\n$$CUEPARAMS 0 0\r\nDOWN %s %s\r\nUP %s %s\r\n$$WAIT %s 0\r\nTEXT %s\r\n$$TEXT %s\r\n$$GOONGO "
              "3\r\n"},
        {204, "ENDDATA\r\n"},
        {205, "GROUP %s\r\n"},
        {207,
         "! Additional Sequences\r\n\r\n" + std::string(79, '!') +
             "\r\n! Groups (presets not in sequence)\r\n! GROUP  Standard ASCII Light Cues\r\n! CHAN   Standard ASCII "
             "Light Cues\r\n! TEXT   Standard ASCII Light Cues\r\n! $$TEXT Unicode encoded version of the same "
             "text\r\n\r\n"},
        {208, "$FILENAME %s\r\nTEXT %s\r\n$$TEXT %s\r\n$PLAYDIRTY YES\r\n\r\n$PLAYTEXT \r\n\r\nCLEAR ALL\r\n\r\n\r\n"},
        {209, "IDENT 3:0\r\nMANUFACTURER AVAB\r\nCONSOLE CONGO\r\n$SOFTWAREVERSION V6.1 R1\r\n\r\n"},
        {210, "$MASTPAGE %s 0 0 0 \r\n$MASTPAGEITEM %s %s 2 0 0 0 0 100 OFF OFF 0 0 0 1 1 0 0 0 1 0 0 0 0 0 0 0\r\n"},
        {211, patch},
        {214, "! Patch\r\nCLEAR PATCH\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(kit.Text(row.code), row.text);
    }
    EXPECT_EQ(kit.Size(116), 710);
}

// Splits at CR LF and drops the pairs, so "A\r\n\r\nB\r\n" gives "A", an empty line and "B", with
// no extra line after the last pair. The text must end in CR LF, because each step moves two bytes
// past the pair that was found. An empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Searching backwards from position 0 can only match at the very start, which makes rfind a prefix
// test that does not scan the line.
std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// Keeps the order of the text, so front() is the first such line and an index counts among the
// matches only.
std::vector<std::string> LinesStarting(const std::vector<std::string>& lines, const std::string& start)
{
    std::vector<std::string> found;
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0)
            found.push_back(l);
    return found;
}

// The long Congo blocks: their sections in order, and the counts of their data keywords.
TEST_F(CueforgeTest, LongCongoBlocksHaveTheirSizesLinesAndKeywords)
{
    struct Count {
        // The space or tab at the end of most prefixes belongs to the match: it keeps a keyword
        // from also counting longer keywords that begin the same way.
        const char* start;  // a line beginning with this
        std::size_t count;
    };
    struct Row {
        int code;
        std::size_t size;
        std::size_t lines;  // 0: not fixed
        std::vector<std::string> titles;
        std::vector<Count> counts;
    };
    // A count of 0 states that no line may begin so, as with "$DEVICE" in block 212. In block 203
    // the two counts work together: one line starts with "$" and one is the $SEQUENCE line, so
    // that line is the only data and the others are comments, blanks or plain keywords.
    const std::vector<Row> rows = {
        {203, 3700, 0, {"Main sequence"}, {{"$SEQUENCE 1 0 256 0 0 0 0 0", 1}, {"$", 1}}},
        {212,
         65845,
         2402,
         {"Parameter Definitions", "Movement Tables", "Templates", "Devices", "Fader Parameters", "Wheel Parameters",
          "Effect Libraries"},
         {{"$PARAMDEF ", 129},
          {"$MOVEMENTTABLE ", 76},
          {"$$MOVEMENTTABLETIME ", 76},
          {"$TEMPLATE ", 6},
          {"$FADERPARAMETER ", 20},
          {"$WHEELPARAMETER ", 48},
          {"$EFFECTLIBRARY ", 48},
          {"$$MOVEMENTTEMPLATE ", 271},
          {"$DEVICE", 0}}},
        {213,
         3894,
         0,
         {"Congo Groups", "Independents", "All Palettes", "FCB Palettes", "Master Pages"},
         {{"CLEAR $GROUP", 1}, {"CLEAR $SPECIALFUNCTION", 1}, {"CLEAR $MASTPAGE", 1}}},
        {215,
         52258,
         1217,
         {},
         {{"$CHANNELLAYOUT ", 2},
          {"$$LAYOUTOBJECT ", 496},
          {"$CURVE ", 11},
          {"$$CURVEPOINT ", 156},
          {"$SCROLLERROLL ", 9},
          {"$$SCROLLERROLLITEM ", 169},
          {"$USER ", 1},
          {"$$USERPARTITIONS ", 1},
          {"$$USERDEFAULT ", 1}}},
        {216,
         71197,
         1857,
         {"Setup", "Channel Database", "Output Data"},
         {{"SET ", 79},
          {"$CHANNELDATA ", 1024},
          {"CLEAR $CHANNELDATA", 1},
          {"CLEAR $OUTPUTDATA", 1},
          {"CLEAR $IMPORTTEXTFORMAT", 1},
          {"$TEXTCOLUMNHEADER ", 4},
          {"$DIRECTSELECT ", 1},
          {"$$DIRECTSELECTDATA ", 8},
          {"$SCREENLAYOUT ", 1},
          {"$$SCREENLAYOUTDATA\t", 713}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const std::string text = kit.Text(row.code);
        EXPECT_EQ(text.size(), row.size);
        const std::vector<std::string> lines = Lines(text);
        if (row.lines) {
            EXPECT_EQ(lines.size(), row.lines);
        }
        EXPECT_EQ(lines.front(), std::string(79, '!')) << "every block opens a section";
        // The titles, in order, each under a frame of 79 exclamation marks.
        std::size_t at = 0;
        for (const std::string& title : row.titles) {
            // The search starts from the previous title's line, not from the top, so a title that
            // stands earlier than its predecessor is not found and the order is enforced.
            const auto found = std::find(lines.begin() + static_cast<long>(at), lines.end(), "! " + title);
            ASSERT_NE(found, lines.end()) << title;
            // Looks at the line above the title; the frame line that opens the block is what
            // guarantees there is one.
            EXPECT_EQ(*(found - 1), std::string(79, '!')) << title;
            at = static_cast<std::size_t>(found - lines.begin());
        }
        // The counts cover the whole block, whichever titled section the lines stand in.
        for (const Count& c : row.counts)
            EXPECT_EQ(CountStarting(lines, c.start), c.count) << c.start;
    }
}

TEST_F(CueforgeTest, LongCongoBlocksKeepTheirOrderedLines)
{
    // The main sequence documents its keywords in this order.
    const std::vector<std::string> sequence = Lines(kit.Text(203));
    // The spellings are those of the template's own comment lines, unusual ones included; a tidied
    // keyword would no longer match.
    const char* keywords[] = {"$SEQUENCE",
                              "CUE",
                              "$CUE",
                              "DOWN",
                              "UP",
                              "TEXT",
                              "$$TEXT",
                              "$$CUEPARAMS",
                              "$$WAIT",
                              "$$GOONGO",
                              "$$CHANNELTIME",
                              "CHAN",
                              "$$PRESETTEXT",
                              "$$ATTRLINK",
                              "$$ATTRBUTE",
                              "$$ATTRBUTETIMES",
                              "$$MOVEMENT",
                              "$$MOVEMENTGROUP",
                              "$$MOVEMENTGROUPCHAN",
                              "$$MPLNK",
                              "$$MACROLNK",
                              "$MASTERLINK"};
    std::size_t at = 0;
    for (const char* keyword : keywords) {
        // The space after the keyword tells "$$MOVEMENT" from "$$MOVEMENTGROUP" and "$$ATTRBUTE"
        // from "$$ATTRBUTETIMES". Without it the shorter keyword could be satisfied by the longer
        // one's line.
        const auto found =
            std::find_if(sequence.begin() + static_cast<long>(at), sequence.end(),
                         [&](const std::string& l) { return l.rfind(std::string("! ") + keyword + " ", 0) == 0; });
        ASSERT_NE(found, sequence.end()) << keyword;
        // One past the match, so every keyword needs a line of its own further down.
        at = static_cast<std::size_t>(found - sequence.begin()) + 1;
    }

    const std::vector<std::string> definitions = Lines(kit.Text(212));
    EXPECT_EQ(LinesStarting(definitions, "$PARAMDEF ").front(), "$PARAMDEF 0 0 Intensity");
    // Some range names are French, in Windows-1252.
    const std::vector<std::string> tables = LinesStarting(definitions, "$$TABLE ");
    EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [](const std::string& l) {
        return l.find('\xE9') != std::string::npos;  // é
    }));

    const std::vector<std::string> closing = Lines(kit.Text(215));
    // Comparing the whole list fixes the order and also fails on an additional CLEAR line, which
    // separate searches would miss.
    EXPECT_EQ(LinesStarting(closing, "CLEAR "),
              (std::vector<std::string>{"CLEAR $CHANNELLAYOUT", "CLEAR $MACRO", "CLEAR $CURVE", "CLEAR $FADECURVE",
                                        "CLEAR $PLAYLIST", "CLEAR $USER", "CLEAR $CHANNELMASK", "CLEAR $SCROLLERROLL",
                                        "CLEAR $PANELITEM", "CLEAR $EFFECTLAYOUT", "CLEAR $EFFECTIMAGE",
                                        "CLEAR $EFFECTTEXT"}));

    const std::vector<std::string> setup = Lines(kit.Text(216));
    EXPECT_EQ(LinesStarting(setup, "SET ").front(), "SET $IDLEVEL 100");
    const std::vector<std::string> channels = LinesStarting(setup, "$CHANNELDATA ");
    // The channel number stands twice in its line: channel 7 reads "$CHANNELDATA 7 100 0 0 7 0 OFF
    // 0". The loop needs 1024 matching lines to index; the keyword count in the test above states
    // that number.
    for (int n = 1; n <= 1024; ++n)
        ASSERT_EQ(channels[static_cast<std::size_t>(n - 1)],
                  "$CHANNELDATA " + std::to_string(n) + " 100 0 0 " + std::to_string(n) + " 0 OFF 0");
    EXPECT_EQ(LinesStarting(setup, "$TEXTCOLUMNHEADER "),
              (std::vector<std::string>{"$TEXTCOLUMNHEADER 1 Text A", "$TEXTCOLUMNHEADER 2 Text B",
                                        "$TEXTCOLUMNHEADER 3 Text C", "$TEXTCOLUMNHEADER 4 Text D"}));
}

// cueforge-dump, run on the library: one line per code as the library answers it.
TEST(CueforgeDump, PrintsEveryCodeAndTheHeader)
{
    const std::string bin = std::getenv("BREVANTOR_BIN");
    // The tool prints the date and time header as well, so the locale is pinned to keep that line
    // independent of the user's settings.
    platform::test::CapturedRun run =
        platform::test::RunCapturing({bin + "/cueforge-dump", "--lib", LibraryPath()}, {{"LC_ALL=C"}, {}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream out(run.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(out, line))
        lines.push_back(line);
    // One line for each of the 48 table rows, then the header line.
    ASSERT_EQ(lines.size(), 49u);
    for (std::size_t i = 0; i < 48; ++i) {
        const TemplateRow& row = TEMPLATE_TABLE[i];
        SCOPED_TRACE(row.code);
        if (row.size == 0) {
            EXPECT_EQ(lines[i], std::to_string(row.code) + " size=0 body=null");
            continue;
        }
        // Six spaces mean seven fields: code, size, body, length, lines, nul and lone. A field
        // added to the tool's output fails here.
        const std::size_t newlines = static_cast<std::size_t>(std::count(lines[i].begin(), lines[i].end(), ' '));
        EXPECT_EQ(newlines, 6u);
        // The table's size is expected twice, once as the size function's answer and once as the
        // length the tool measured on the body.
        EXPECT_EQ(lines[i].substr(0, lines[i].find(" lines=")), std::to_string(row.code) +
                                                                    " size=" + std::to_string(row.size) +
                                                                    " body=text length=" + std::to_string(row.size));
        EXPECT_NE(lines[i].find(" nul=0 lone=0"), std::string::npos);
    }
    // Index 43 is 2 x 16 + 12 - 1, the row of code 212, whose 2402 lines the long-block test
    // expects too.
    EXPECT_NE(lines[43].find(" lines=2402 "), std::string::npos) << lines[43];
    EXPECT_EQ(lines[48].rfind("header length=", 0), 0u);
    EXPECT_NE(lines[48].find(CUEFORGE_HEADER_START), std::string::npos);

    // The dialect:code form puts a code to a dialect that does not own it, which a bare number
    // cannot do: "1" gives size 52, while "presto:1" gives -1. The order of the arguments is the
    // order of the output lines.
    run = platform::test::RunCapturing({bin + "/cueforge-dump", "--lib", LibraryPath(), "standard:0", "standard:17",
                                        "standard:101", "1", "presto:1", "presto:117", "congo:200", "congo:217"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The header that follows holds the current date and time, so the comparison stops in front of
    // it.
    EXPECT_EQ(run.out.substr(0, run.out.find("header")),
              "0 size=-1 body=null\n17 size=-1 body=null\n101 size=-1 body=null\n1 size=52 body=text length=52 lines=5 "
              "nul=0 lone=0\n1 size=-1 body=null\n117 size=-1 body=null\n200 size=-1 body=null\n217 size=-1 "
              "body=null\n");
}

// The header under locales built for the test: fixed start, CR LF CR LF at the end, under 128
// bytes with its NUL whatever the locale's date and time forms.
class CueforgeHeader : public CueforgeTest {
protected:
    // Compiling locales is slow, so it is done once for the suite; the tests share the folder
    // through s_folder and must not change what is in it. The unique name keeps parallel runs
    // apart.
    static void SetUpTestSuite()
    {
        s_folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("locales");
        fs::create_directories(s_folder);
        BuildLocale("tenchar", "%d/%m/%Y", "%T");
        BuildLocale("twelvehour", "%Y-%m-%d", "%r");
        // A long date form, with a letter Windows-1252 lacks.
        BuildLocale("longdate", "%A %d <U0394> %B %Y, %A %d %B %Y (%A) %A", "%H.%M.%S");
    }
    static void TearDownTestSuite()
    {
        // With the error_code form a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(s_folder, ignored);
    }
    // Writes a locale source and compiles it with the system's localedef into s_folder, which must
    // exist already. Only the date and time forms differ between the locales; day and month names
    // are English in all of them, so expected lengths follow from the forms alone.
    static void BuildLocale(const std::string& name, const std::string& dateForm, const std::string& timeForm)
    {
        std::ofstream source(s_folder + "/" + name + ".src");
        // Categories the header does not depend on are copied from locales the system provides,
        // which means that localedef must be able to find "en_US" for the second group.
        for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_NUMERIC", "LC_MESSAGES"})
            source << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
        for (const char* category :
             {"LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            source << category << "\ncopy \"en_US\"\nEND " << category << "\n";
        source
            << "LC_TIME\n"
               "abday \"Sun\";\"Mon\";\"Tue\";\"Wed\";\"Thu\";\"Fri\";\"Sat\"\n"
               "day \"Sunday\";\"Monday\";\"Tuesday\";\"Wednesday\";\"Thursday\";\"Friday\";\"Saturday\"\n"
               "abmon \"Jan\";\"Feb\";\"Mar\";\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";\"Sep\";\"Oct\";\"Nov\";\"Dec\"\n"
               "mon \"January\";\"February\";\"March\";\"April\";\"May\";\"June\";\"July\";\"August\";"
               "\"September\";\"October\";\"November\";\"December\"\n"
               "d_t_fmt \"%a %d %b %Y %T\"\n"
            << "d_fmt \"" << dateForm << "\"\nt_fmt \"" << timeForm
            << "\"\nam_pm \"AM\";\"PM\"\nt_fmt_ampm \"%I:%M:%S %p\"\nEND LC_TIME\n";
        // Closing flushes the source to disk; localedef reads it by name in another process and
        // could otherwise see part of it.
        source.close();
        const platform::test::CapturedRun run =
            platform::test::RunCapturing({"/usr/bin/localedef", "-c", "-i", s_folder + "/" + name + ".src", "-f",
                                          "UTF-8", s_folder + "/" + name + ".UTF-8"});
        // The -c option lets localedef write its output despite warnings, and its exit code may
        // then still be nonzero. The compiled LC_TIME file is therefore the sign of success.
        if (!fs::exists(s_folder + "/" + name + ".UTF-8/LC_TIME"))
            ADD_FAILURE() << "localedef " << name << ": " << run.err;
    }
    // The header under LC_ALL=locale, read by a fresh process of this test's library.
    std::string HeaderIn(const std::string& locale)
    {
        // glibc looks for compiled locales in LOCPATH, and LC_ALL overrides the other locale
        // variables. Both are set in this process because the library runs in it, and removed
        // right after the call so later calls and child processes do not inherit them. The rows
        // expect different lengths within one run, so the library has to consult the locale at
        // every call.
        setenv("LOCPATH", s_folder.c_str(), 1);
        setenv("LC_ALL", locale.c_str(), 1);
        char buffer[CUEFORGE_HEADER_CAPACITY + 64];
        // A nonzero filler makes the terminator visible as written by the library, and the 64
        // spare bytes give a text that is too long somewhere to land, so it shows up as a failed
        // check.
        std::memset(buffer, 0x7F, sizeof buffer);
        const int length = kit.Header(buffer);
        unsetenv("LC_ALL");
        unsetenv("LOCPATH");
        EXPECT_GE(length, 0);
        EXPECT_LT(length, CUEFORGE_HEADER_CAPACITY);
        EXPECT_EQ(buffer[length], '\0');
        // Equality rules out a NUL inside the text, which would cut the header short for a caller
        // that treats it as a C string.
        EXPECT_EQ(static_cast<int>(std::strlen(buffer)), length);
        EXPECT_EQ(buffer[length + 1], 0x7F) << "nothing written past the NUL";
        return std::string(buffer, static_cast<std::size_t>(std::max(0, length)));
    }
    static std::string s_folder;
};

std::string CueforgeHeader::s_folder;

TEST_F(CueforgeHeader, StartsWithTheFixedTextAndStaysUnder128Bytes)
{
    struct Row {
        const char* locale;
        std::size_t dateLength;  // 0: not fixed
        std::size_t timeLength;
    };
    // The C locale's date has 8 characters, as in 12/31/99, and the two numeric forms have 10. The
    // long date is far beyond 35 bytes and is cut there. The time has 5 in each row, even where
    // the locale's form has seconds or AM and PM, because the header asks for it without seconds.
    // An unknown locale must still yield a full header.
    const Row rows[] = {{"C", 8, 5},
                        {"tenchar.UTF-8", 10, 5},
                        {"twelvehour.UTF-8", 10, 5},
                        {"longdate.UTF-8", 35, 5},
                        {"no-such-locale", 10, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        const std::string header = HeaderIn(row.locale);
        // 54 is the fixed start of 50 plus the final 4 bytes; with less, the subtraction below
        // would wrap around.
        ASSERT_GE(header.size(), 54u);
        EXPECT_EQ(header.substr(0, 50), CUEFORGE_HEADER_START);
        EXPECT_EQ(header.substr(header.size() - 4), "\r\n\r\n");
        const std::string stamp = header.substr(50, header.size() - 54);
        // The last separator is taken, so a date that itself contained " - " would not be split in
        // the wrong place.
        const std::size_t dash = stamp.rfind(" - ");
        ASSERT_NE(dash, std::string::npos) << stamp;
        EXPECT_EQ(dash, row.dateLength) << stamp;
        EXPECT_EQ(stamp.size() - dash - 3, row.timeLength) << stamp;
        const std::string time = stamp.substr(dash + 3);
        // Position 2 is left out because the separator belongs to the locale: a colon in most
        // rows, a dot in the long one.
        for (std::size_t i : {0, 1, 3, 4}) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[i]))) << time;
        }
        if (row.dateLength == 10 && row.timeLength == 5) {
            // 50 for the start, 10 for the date, 3 for the separator, 5 for the time and 4 for the
            // two line ends make 72.
            EXPECT_EQ(header.size(), 72u);
        }
    }
    // The letter Windows-1252 lacks became '?'.
    EXPECT_NE(HeaderIn("longdate.UTF-8").find(" ? "), std::string::npos);
    EXPECT_EQ(kit.Header(nullptr), 0);
}

}  // namespace

namespace {

// The build's template maker refuses every damaged template file, naming it and why.
TEST(CueforgeTemplates, TheBuildStopsOnADamagedTemplateFile)
{
    // The maker stands in a tools folder beside the binaries' folder, hence the step up from
    // BREVANTOR_BIN.
    const std::string maker = std::string(std::getenv("BREVANTOR_BIN")) + "/../tools/cueforge_templates";
    const std::string source = std::string(std::getenv("BREVANTOR_SOURCE")) + "/cuetext/templates";
    const std::string folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("templates");
    struct Row {
        const char* name;
        const char* file;
        std::string text;  // empty: the file is removed
        const char* why;
    };
    // The sound file is "ENDDATA\r\n", 9 bytes. The lone LF, the NUL, the broken UTF-8 and the
    // lone CR variants all keep 9 bytes, so a size check alone could not account for the message
    // expected. The NUL row gives its length explicitly, as a plain literal would end at the NUL.
    const Row rows[] = {
        {"as they stand", nullptr, "", nullptr},
        {"a line ended by LF alone", "standard-04.txt", "ENDDAT\n\r\n", "LF alone"},
        {"a NUL", "standard-04.txt", std::string("ENDDA\0A\r\n", 9), "NUL"},
        {"a character outside Windows-1252", "standard-04.txt", "ENDD\xCE\x94\r\n", "outside Windows-1252"},
        {"broken UTF-8", "standard-04.txt", "ENDDA\xFF\xFE\r\n", "outside Windows-1252"},
        {"a CR alone", "standard-04.txt", "ENDD\rTA\r\n", "CR not followed"},
        {"no CR LF at the end", "standard-04.txt", "ENDDATA\r\nX", "does not end"},
        {"a size unlike the table's", "standard-04.txt", "ENDDATA \r\n", "is 10 bytes"},
        {"a missing file", "congo-12.txt", "", "cannot be read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh copy, so neither the damage nor an out.cpp of the row
        // before can influence the result.
        fs::remove_all(folder);
        fs::copy(source, folder);
        if (row.file) {
            // The temporary stream is closed at the end of its statement, so the damaged text is
            // complete on disk before the maker starts.
            const std::string path = folder + "/" + row.file;
            if (row.text.empty())
                fs::remove(path);
            else
                std::ofstream(path, std::ios::binary | std::ios::trunc) << row.text;
        }
        const platform::test::CapturedRun run = platform::test::RunCapturing({maker, folder, folder + "/out.cpp"});
        // The untouched copy is the control: it must pass, which shows that the refusals below
        // come from the damage and not from the folder or the way the maker is called.
        if (!row.why) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(fs::exists(folder + "/out.cpp"));
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(row.file), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(row.why), std::string::npos) << run.err;
        // A refused run must leave no output behind, or a build could go on with a half-written
        // source.
        EXPECT_FALSE(fs::exists(folder + "/out.cpp"));
    }
    fs::remove_all(folder);
}

}  // namespace
