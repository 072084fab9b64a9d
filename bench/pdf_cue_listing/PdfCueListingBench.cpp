// The cue listing of a show at full capacity (4,095 cues past cue 0, every channel of each at a
// level that prints), through the listing writer, beside the library's PDF writer fed the same
// lines ready-made in the same run: what the listing adds is building its lines. Medians of
// several rounds after one not counted; the ratio is listing / ready-made lines.
//
//   bench_pdf_cue_listing [--rounds N]
#include "bench/common/Figures.h"
#include "console/records/ShowTableAreasTestSupport.h"
#include "console/showfile/ShowListings.h"
#include "syslib/Panelkit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

PdfWriterCalls LibraryWriter()
{
    PdfWriterCalls calls;
    calls.initialize = PDFSTREAM_Initialize;
    calls.release = PDFSTREAM_Release;
    calls.destroyNewDoc = PDFSTREAM_DestroyNewDoc;
    calls.createNewDoc = PDFSTREAM_CreateNewDoc;
    calls.saveToFile = PDFSTREAM_SaveToFile;
    calls.beginWrite = PDFSTREAM_BeginWrite;
    calls.writeLine = PDFSTREAM_WriteLine;
    calls.endWrite = PDFSTREAM_EndWrite;
    calls.setAttributes = PDFSTREAM_SetAttributes;
    calls.setTimeAttributes = PDFSTREAM_SetTimeAttributes;
    return calls;
}

// Writes records 1 to MAX_CUES - 1 straight into the table and then stores MAX_CUES as the count,
// because record 0 is part of the count too.
void FillFullShow(ShowObject& show)
{
    InitShowObject(&show);
    CreateEmptyShow(show, records_test::TestTableAreas(), nullptr, "2035.1");
    CueRecord* cues = show.cues.load();
    for (int i = 1; i < MAX_CUES; ++i) {
        CueRecord& cue = cues[i];
        cue.number = static_cast<float>(i);
        std::snprintf(cue.text, sizeof cue.text, "Cue %d", i);
        // Runs from 10 to 709 and then starts over: cue 699 gets 709, cue 700 gets 10 again.
        cue.defaultInTime = static_cast<uint16_t>(10 + i % 700);
        cue.wait = static_cast<uint16_t>(i % 3 == 0 ? 650 : 0);
        // The remainder is 0 to 253, so a level lies between 2 and 255 and the cast cannot wrap.
        // Cue 1 has 3 on channel index 0; where i + c is 253 the level is 255, and at 254 it is
        // back to 2.
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            cue.levels[c] = static_cast<uint8_t>(2 + (i + c) % 254);  // 1 % to 100 %: every channel prints
    }
    show.cueCount.store(MAX_CUES);
}

// A constant time, given to the listing writer and also used for the ready-made title, so neither
// depends on when the bench runs.
SystemTime FixedNow()
{
    return SystemTime{2026, 12, 1, 21, 13, 5, 0, 0};
}

// Opens and tears down the library within the call, so a timed round carries that cost as well as
// the lines. The first call that does not return 1 ends the chain, and the two clean-up calls
// still run.
bool ReadyMade(const std::vector<ListingLine>& lines, const std::string& path)
{
    bool ok = PDFSTREAM_Initialize() == 1 && PDFSTREAM_CreateNewDoc() == 1 &&
              PDFSTREAM_BeginWrite(nullptr, nullptr, PDF_PAGE_FOOTER | PDF_POS_CENTER | PDF_PAGE_NUMBER) == 1;
    for (std::size_t i = 0; ok && i < lines.size(); ++i)
        ok = PDFSTREAM_WriteLine(lines[i].text.c_str(), lines[i].style) == 1;
    ok = ok && PDFSTREAM_EndWrite() == 1 &&
         PDFSTREAM_SetAttributes("Kelmarin", "Brevantor", "Full", "Cues Listing") == 1 &&
         PDFSTREAM_SetTimeAttributes() == 1 && PDFSTREAM_SaveToFile(path.c_str()) == 1;
    PDFSTREAM_DestroyNewDoc();
    PDFSTREAM_Release();
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    // Options are read in pairs; a trailing --rounds without a value is ignored. Text that atoi
    // reads as 0 is raised to 1, so the medians have at least one sample.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    // mkdtemp replaces the six X characters in place, so the string must be writable; afterwards
    // it holds the folder's real name.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bench-pdfcues-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::string listing = pattern + "/Full_PRINT_Cues.pdf";
    const std::string readyMade = pattern + "/ready.pdf";

    auto show = std::make_unique<ShowObject>();
    FillFullShow(*show);
    // Holds 0 to MAX_CUES - 2, as many entries as there are cues past cue 0.
    std::vector<int32_t> selection(MAX_CUES - 1);
    std::iota(selection.begin(), selection.end(), 0);
    PdfListingContext context;
    context.writer = LibraryWriter();
    context.now = FixedNow;
    const ShowListingRequest request{"Full", listing.c_str(), selection};

    // The title and a blank line are put in front by hand and the body comes from ListingLines.
    // This happens before any timing, so building lines is charged to the listing side alone.
    std::vector<ListingLine> lines{{ListingTitleLine(LISTING_CUES, "Full", FixedNow()), LISTING_BOLD},
                                   {"", LISTING_BOLD}};
    for (ListingLine& line : ListingLines(*show, LISTING_CUES, selection))
        lines.push_back(std::move(line));

    std::vector<double> ours, straight;
    bool ok = PrintCuesListing(context, *show, request) == 1 && ReadyMade(lines, readyMade);
    for (int r = 0; ok && r < rounds; ++r) {
        auto start = Clock::now();
        ok = PrintCuesListing(context, *show, request) == 1;
        ours.push_back(Milliseconds(start));
        start = Clock::now();
        ok = ok && ReadyMade(lines, readyMade);
        straight.push_back(Milliseconds(start));
    }
    // Runs before ok is looked at, so a failed run leaves no folder behind either; with the error
    // code, a removal that fails does not throw.
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    if (!ok) {
        std::fprintf(stderr, "bench_pdf_cue_listing: a listing failed\n");
        return 1;
    }
    const double a = bench::Median(ours);
    const double b = bench::Median(straight);
    // Rounds up at 65 lines a page: 65 lines give 129 / 65 = 1 page, 66 lines give 130 / 65 = 2.
    std::fprintf(stderr, "# %zu lines, %zu pages\n", lines.size(), (lines.size() + 64) / 65);
    std::printf("BENCH pdf_cue_listing %.1f ms ratio=%.2f target=1.3\n", a, a / b);
    return 0;
}
