#pragma once
// The cue-text templates by section code: an AsciiSectionCode is dialect x 100 + section, section 1
// to 16; dialect 0 is plain USITT ASCII (codes 1 to 16), 1 AVAB Presto (101 to 116), 2 AVAB Congo
// (201 to 216). Each code has its template resource (101 to 138) and its size in bytes, or no text
// (resource 0, size 0). The generator checks every template file against this table at build time
// and the library answers its size functions from it.
#include <cstdint>

namespace cueforge {

enum AsciiDialect : int { DIALECT_STANDARD = 0, DIALECT_AVAB_PRESTO = 1, DIALECT_AVAB_CONGO = 2 };

inline constexpr int SECTION_FIRST = 1;
inline constexpr int SECTION_LAST = 16;

constexpr int AsciiSectionCode(int dialect, int section)
{
    return dialect * 100 + section;
}

// The resource numbers span 101 to 138.
inline constexpr int TEMPLATE_RESOURCE_FIRST = 101;
inline constexpr int TEMPLATE_RESOURCE_LAST = 138;

struct TemplateRow {
    int code;
    int resource;      // 0: the code has no text
    int32_t size;      // bytes of the text, CR LF line ends, no NUL
    const char* file;  // the template's file under cuetext/templates, null without a text
};

// Sections: 1 cue record pattern, 2 cue record trailer, 3 cue list header, 4 end of data, 5 group
// record pattern, 6 group record trailer, 7 group list header, 8 show header, 9 ident block, 10
// submaster record pattern, 11 patch record pattern, 12 parameter, template and effect definitions,
// 13 submaster list header, 14 patch list header, 15 first closing block, 16 second closing block.
inline constexpr TemplateRow TEMPLATE_TABLE[] = {
    {1, 128, 52, "standard-01.txt"},
    {2, 0, 0, nullptr},
    {3, 129, 24, "standard-03.txt"},
    {4, 130, 9, "standard-04.txt"},
    {5, 131, 19, "standard-05.txt"},
    {6, 0, 0, nullptr},
    {7, 132, 28, "standard-07.txt"},
    {8, 133, 13, "standard-08.txt"},
    {9, 134, 55, "standard-09.txt"},
    {10, 135, 42, "standard-10.txt"},
    {11, 136, 45, "standard-11.txt"},
    {12, 0, 0, nullptr},
    {13, 137, 36, "standard-13.txt"},
    {14, 138, 24, "standard-14.txt"},
    {15, 0, 0, nullptr},
    {16, 0, 0, nullptr},

    {101, 117, 69, "presto-01.txt"},
    {102, 0, 0, nullptr},
    {103, 118, 10, "presto-03.txt"},
    {104, 119, 9, "presto-04.txt"},
    {105, 120, 10, "presto-05.txt"},
    {106, 0, 0, nullptr},
    {107, 121, 12, "presto-07.txt"},
    {108, 0, 0, nullptr},
    {109, 122, 61, "presto-09.txt"},
    {110, 123, 32, "presto-10.txt"},
    {111, 124, 45, "presto-11.txt"},
    {112, 0, 0, nullptr},
    {113, 125, 67, "presto-13.txt"},
    {114, 126, 140, "presto-14.txt"},
    {115, 0, 0, nullptr},
    {116, 127, 710, "presto-16.txt"},

    {201, 102, 92, "congo-01.txt"},
    {202, 103, 50, "congo-02.txt"},
    {203, 104, 3700, "congo-03.txt"},
    {204, 105, 9, "congo-04.txt"},
    {205, 106, 10, "congo-05.txt"},
    {206, 107, 50, "congo-06.txt"},
    {207, 108, 304, "congo-07.txt"},
    {208, 109, 81, "congo-08.txt"},
    {209, 101, 73, "congo-09.txt"},
    {210, 110, 96, "congo-10.txt"},
    {211, 111, 45, "congo-11.txt"},
    {212, 112, 65845, "congo-12.txt"},
    {213, 113, 3894, "congo-13.txt"},
    {214, 114, 22, "congo-14.txt"},
    {215, 115, 52258, "congo-15.txt"},
    {216, 116, 71197, "congo-16.txt"},
};

inline constexpr int TEMPLATE_TABLE_ROWS = sizeof TEMPLATE_TABLE / sizeof TEMPLATE_TABLE[0];
static_assert(TEMPLATE_TABLE_ROWS == 48);

// The row of a code of the given dialect; null for a code outside that dialect's 16.
constexpr const TemplateRow* FindTemplateRow(int dialect, int code)
{
    const int section = code - dialect * 100;
    if (section < SECTION_FIRST || section > SECTION_LAST)
        return nullptr;
    return &TEMPLATE_TABLE[dialect * 16 + section - 1];
}

// Every row stands where FindTemplateRow looks, and every resource number is used once.
constexpr bool TableIsConsistent()
{
    for (int i = 0; i < TEMPLATE_TABLE_ROWS; ++i) {
        const TemplateRow& row = TEMPLATE_TABLE[i];
        if (row.code != AsciiSectionCode(i / 16, i % 16 + 1))
            return false;
        if ((row.resource == 0) != (row.size == 0) || (row.resource == 0) != (row.file == nullptr))
            return false;
        if (row.resource != 0 && (row.resource < TEMPLATE_RESOURCE_FIRST || row.resource > TEMPLATE_RESOURCE_LAST))
            return false;
        for (int j = 0; j < i; ++j)
            if (row.resource != 0 && TEMPLATE_TABLE[j].resource == row.resource)
                return false;
    }
    return true;
}
static_assert(TableIsConsistent());

}  // namespace cueforge
