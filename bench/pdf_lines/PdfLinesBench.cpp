// 10,000 listing lines through the library's PDF writer (open, lines in four styles, footer with
// the page number, information, dates, save), beside the same lines, fonts and pages written
// straight with libharu in the same run, its file then synced to disk as every save of ours is.
// Medians of several rounds after one not counted; the ratio is writer / libharu.
//
//   bench_pdf_lines [--rounds N]
#include "bench/common/Figures.h"
#include "syslib/Panelkit.h"

#include <hpdf.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 10000;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using bench::Median;

std::vector<std::string> Lines()
{
    std::vector<std::string> lines;
    // The accented letters are single bytes, as the WinAnsiEncoding fonts in Straight expect. The
    // literal is split after D\xE9 because the c that follows is a hex digit and would be read as
    // part of the escape.
    for (int i = 1; i <= kLines; ++i)
        lines.push_back("Cue " + std::to_string(i) +
                        "   Fade 3.5   Delay 0.0   D\xE9"
                        "cor d'\xE9t\xE9 \xE0 No\xEBl");
    return lines;
}

bool ThroughWriter(const std::vector<std::string>& lines, const std::string& file)
{
    bool ok = PDFSTREAM_Initialize() == 1 && PDFSTREAM_CreateNewDoc() == 1 &&
              PDFSTREAM_BeginWrite(nullptr, nullptr, PDF_PAGE_FOOTER | PDF_POS_CENTER | PDF_PAGE_NUMBER) == 1;
    // The style changes with each line, 0 to 3 in turn; Straight picks its font by the same i % 4,
    // so both files switch fonts equally often.
    for (std::size_t i = 0; ok && i < lines.size(); ++i)
        ok = PDFSTREAM_WriteLine(lines[i].c_str(), static_cast<int>(i % 4)) == 1;
    ok = ok && PDFSTREAM_EndWrite() == 1 && PDFSTREAM_SetAttributes("Bench", "Brevantor", "Cues", nullptr) == 1 &&
         PDFSTREAM_SetTimeAttributes() == 1 && PDFSTREAM_SaveToFile(file.c_str()) == 1;
    PDFSTREAM_DestroyNewDoc();
    PDFSTREAM_Release();
    return ok;
}

// libharu calls this on an error. As it returns, Straight goes on and learns of a failure from the
// results it tests: the document from HPDF_New and the status of the save.
void Ignore(HPDF_STATUS, HPDF_STATUS, void*)
{
}

// Takes a file or a folder: a read-only descriptor is enough for fsync, and a folder cannot be
// opened for writing. The result is kept before close so that the descriptor is released either
// way.
bool SyncToDisk(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool Straight(const std::vector<std::string>& lines, const std::string& file)
{
    HPDF_Doc doc = HPDF_New(Ignore, nullptr);
    if (!doc)
        return false;
    const char* names[4] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
    HPDF_Font fonts[4];
    for (int i = 0; i < 4; ++i)
        fonts[i] = HPDF_GetFont(doc, names[i], "WinAnsiEncoding");
    HPDF_Page page = nullptr;
    float y = 0;
    int pageNumber = 0;
    char number[32];
    // Centres the number between margins of 24: 547.276 is the page width 595.276 less 48. In
    // Courier at size 10, "- 1 -" is 30 wide and starts at 24 + 517.276 / 2 = 282.638. It also
    // ends the page's text block, so it must run once a page, after the last line and before page
    // and pageNumber move on.
    auto footer = [&] {
        HPDF_Page_SetFontAndSize(page, fonts[2], 10);
        std::snprintf(number, sizeof number, "- %d -", pageNumber);
        const float w = HPDF_Page_TextWidth(page, number);
        HPDF_Page_TextOut(page, 24 + (547.276f - w) / 2, 12, number);
        HPDF_Page_EndText(page);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // y starts at 817.89 and drops by 12 before a line is drawn. After 64 lines it is 49.89,
        // so one more fits, at 37.89; then 37.89 < 48 starts a new page. That makes 65 lines a
        // page and 154 pages for 10,000 lines, with the last baseline clear of the footer at 12.
        if (!page || y < 48) {
            if (page)
                footer();
            page = HPDF_AddPage(doc);
            HPDF_Page_SetHeight(page, 841.89f);
            HPDF_Page_SetWidth(page, 595.276f);
            HPDF_Page_BeginText(page);
            ++pageNumber;
            y = 817.89f;
        }
        HPDF_Page_SetFontAndSize(page, fonts[i % 4], 10);
        y -= 12;
        HPDF_Page_TextOut(page, 24, y, lines[i].c_str());
    }
    // The loop writes a footer only when a following page begins, so the last page gets its own
    // here; with no lines there is no page to finish.
    if (page)
        footer();
    HPDF_SetInfoAttr(doc, HPDF_INFO_AUTHOR, "Bench");
    HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "Brevantor");
    HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, "Cues");
    const HPDF_Date date{2026, 1, 15, 20, 30, 0, '+', 1, 0};
    HPDF_SetInfoDateAttr(doc, HPDF_INFO_CREATION_DATE, date);
    HPDF_SetInfoDateAttr(doc, HPDF_INFO_MOD_DATE, date);
    bool ok = HPDF_SaveToFile(doc, file.c_str()) == HPDF_OK;
    // Frees the pages and fonts along with the document, so no handle may be used past this point;
    // the save's status is already in ok.
    HPDF_Free(doc);
    // A save must reach the disk whole, as the writer's does: the file and its folder are synced.
    ok = ok && SyncToDisk(file) && SyncToDisk(std::filesystem::path(file).parent_path().string());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bench-pdf-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::string ours = pattern + "/writer.pdf";
    const std::string theirs = pattern + "/libharu.pdf";
    // Built once outside the timed part and shared, so neither side pays for making the strings.
    const std::vector<std::string> lines = Lines();
    std::vector<double> writer, straight;
    // The round that is not counted; if either side fails, the loop is skipped and the clean-up
    // below still runs.
    bool ok = ThroughWriter(lines, ours) && Straight(lines, theirs);
    for (int r = 0; ok && r < rounds; ++r) {
        auto start = Clock::now();
        ok = ThroughWriter(lines, ours);
        writer.push_back(Milliseconds(start));
        start = Clock::now();
        ok = ok && Straight(lines, theirs);
        straight.push_back(Milliseconds(start));
    }
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    if (!ok) {
        std::fprintf(stderr, "bench_pdf_lines: a run failed\n");
        return 1;
    }
    const double a = Median(writer);
    const double b = Median(straight);
    std::printf("BENCH pdf_10000_lines %.1f ms ratio=%.2f target=1.2\n", a, a / b);
    return 0;
}
