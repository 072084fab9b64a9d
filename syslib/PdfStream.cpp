// The PDF text writer over libharu: one document at a time, A4 portrait pages, Courier at 10 points,
// a line every 12 points, a new page when the page is full, and an optional header and footer
// line on every page, which may show the page number. Texts are Windows-1252, printed with the
// fonts' WinAnsiEncoding so that accents come out right.
#include "syslib/Panelkit.h"
#include "syslib/SystemFolders.h"
#include "syslib/ExportGuard.h"

#include "platform/AtomicFile.h"

#include <hpdf.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

namespace panelkit {

namespace {

constexpr float kA4Width = 595.276f;
constexpr float kA4Height = 841.89f;
constexpr float kMargin = 24.0f;
// A line may be written only while its baseline stays at or above this height. Baselines run
// 805.89, 793.89 and so on down to 37.89, so a page holds 65 lines.
constexpr float kBottomLimit = 36.0f;
constexpr float kLineStep = 12.0f;
constexpr float kFontSize = 10.0f;
// Counted in bytes, which are characters in a single-byte code page.
constexpr std::size_t kMaxLineText = 127;
// The index is the style number callers pass to PDFSTREAM_WriteLine, and the fonts array is filled
// in this order, so reordering the names changes the face of printed lines.
constexpr const char* kFontNames[4] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
constexpr int kHeaderFooterStyle = PDF_FONT_OBLIQUE;

// The page and the fonts belong to the document and die with it. The sizes and margins come from
// PDFSTREAM_Initialize and outlive a document, until PDFSTREAM_Release clears them.
struct PdfStreamState {
    HPDF_Doc document = nullptr;
    HPDF_Page page = nullptr;
    std::array<HPDF_Font, 4> fonts{};
    // Number of the page being written. It is raised once more before a footer is printed, both
    // when the next page opens and at the end.
    int32_t pageCount = 0;
    int32_t flags = 0;
    std::string header;  // at most 127 characters
    std::string footer;
    float pageWidth = 0;
    float pageHeight = 0;
    float leftMargin = 0;
    float rightEdge = 0;
    float topBase = 0;
    float bottomLimit = 0;
    float x = 0;
    // Baseline of the last line written, measured up from the bottom edge. It is lowered before a
    // text is printed, not after.
    float y = 0;
};

PdfStreamState& Pdf()
{
    static PdfStreamState state;
    return state;
}

// Every libharu failure comes back only as the failing call's result.
void IgnoreError(HPDF_STATUS, HPDF_STATUS, void*)
{
}

HPDF_Doc NewDocument()
{
    return HPDF_New(IgnoreError, nullptr);
}

bool SetA4(HPDF_Page page)
{
    return HPDF_Page_SetHeight(page, kA4Height) == HPDF_OK && HPDF_Page_SetWidth(page, kA4Width) == HPDF_OK;
}

// The flags are tried in the order right, centre, left, so right wins when several are set, and
// with none the text starts at the paper's edge. Centred, "- 1 -" is five Courier characters of 6
// points, 30 in all: 24 + (547.276 - 30) / 2 = 282.638.
float XOf(PdfStreamState& s, float width)
{
    if (s.flags & PDF_POS_RIGHT)
        return s.rightEdge - width;
    if (s.flags & PDF_POS_CENTER)
        return s.leftMargin + (s.rightEdge - s.leftMargin - width) / 2;
    if (s.flags & PDF_POS_LEFT)
        return s.leftMargin;
    return 0;
}

// A header or footer line: its text, or the page number, in the oblique face at y.
bool WriteEdgeLine(PdfStreamState& s, const std::string& text, int pageNumber, float y)
{
    // The font must be set before the width is measured, since HPDF_Page_TextWidth uses the page's
    // current font.
    if (HPDF_Page_SetFontAndSize(s.page, s.fonts[kHeaderFooterStyle], kFontSize) != HPDF_OK)
        return false;
    char number[32];
    const char* line = text.c_str();
    // The number replaces the given text, in the header as well as in the footer.
    if (s.flags & PDF_PAGE_NUMBER) {
        std::snprintf(number, sizeof number, "- %d -", pageNumber);
        line = number;
    }
    const float width = HPDF_Page_TextWidth(s.page, line);
    return HPDF_Page_TextOut(s.page, XOf(s, width), y, line) == HPDF_OK;
}

bool WriteFooter(PdfStreamState& s)
{
    // Both callers raise pageCount first, so the page being closed is one less: when page 2 opens,
    // the count is 2 and the footer of page 1 shows 1.
    return WriteEdgeLine(s, s.footer, s.pageCount - 1, 12.0f);
}

// Closes the current page, if there is one, and starts the next. The footer is printed here rather
// than at the page's start, and the cursor goes to topBase, one step above the first baseline.
bool OpenPage(PdfStreamState& s)
{
    ++s.pageCount;
    if (s.page) {
        // The footer must come before HPDF_Page_EndText, because libharu accepts text output only
        // inside a text object.
        if ((s.flags & PDF_PAGE_FOOTER) && !WriteFooter(s))
            return false;
        if (HPDF_Page_EndText(s.page) != HPDF_OK)
            return false;
    }
    s.page = HPDF_AddPage(s.document);
    if (!s.page || !SetA4(s.page) || HPDF_Page_BeginText(s.page) != HPDF_OK)
        return false;
    s.x = s.leftMargin;
    s.y = s.topBase;
    if (s.flags & PDF_PAGE_HEADER)
        return WriteEdgeLine(s, s.header, s.pageCount, s.pageHeight - 12.0f);
    return true;
}

// A null text becomes an empty string and a longer one loses its end. strnlen stops at the limit,
// so no more than 127 bytes are looked at.
std::string Cut(const char* text)
{
    return text ? std::string(text, strnlen(text, kMaxLineText)) : std::string();
}

using panelkit::Guarded;

}  // namespace

}  // namespace panelkit

using panelkit::Pdf;
using panelkit::PdfStreamState;

extern "C" {

// Measures an A4 page on a throwaway document and derives the margins from it: right edge 571.276,
// top base 817.89. Must come before the first line is written, and again after PDFSTREAM_Release.
// On failure the stored values stay as they were, and an open document isn't touched.
int PDFSTREAM_Initialize()
{
    return panelkit::Guarded([] {
        PdfStreamState& s = Pdf();
        HPDF_Doc trial = panelkit::NewDocument();
        if (!trial)
            return 0;
        int result = 0;
        if (HPDF_Page page = HPDF_AddPage(trial); page && panelkit::SetA4(page)) {
            const float width = HPDF_Page_GetWidth(page);
            const float height = HPDF_Page_GetHeight(page);
            if (width != 0 && height != 0) {
                s.pageWidth = width;
                s.pageHeight = height;
                s.leftMargin = panelkit::kMargin;
                s.rightEdge = width - panelkit::kMargin;
                s.topBase = height - panelkit::kMargin;
                s.bottomLimit = panelkit::kBottomLimit;
                s.x = s.leftMargin;
                s.y = s.bottomLimit;
                result = 1;
            }
        }
        // Reached whether or not the page could be made, so the trial document doesn't leak.
        HPDF_Free(trial);
        return result;
    });
}

// Can be called with no document open and repeatedly. The page and font handles are cleared too,
// as they would dangle once the document is freed. Header, flags and margins stay.
void PDFSTREAM_DestroyNewDoc()
{
    PdfStreamState& s = Pdf();
    s.page = nullptr;
    s.fonts = {};
    if (s.document)
        HPDF_Free(s.document);
    s.document = nullptr;
}

int PDFSTREAM_Release()
{
    // The document has to be freed before the state is overwritten, or its only handle would be
    // lost.
    PDFSTREAM_DestroyNewDoc();
    Pdf() = PdfStreamState{};
    return 1;
}

// Replaces any document still open; its unsaved content is dropped. Pages come later, with the
// first line.
int PDFSTREAM_CreateNewDoc()
{
    return panelkit::Guarded([] {
        PDFSTREAM_DestroyNewDoc();
        PdfStreamState& s = Pdf();
        s.document = panelkit::NewDocument();
        if (!s.document)
            return 0;
        for (int i = 0; i < 4; ++i) {
            s.fonts[i] = HPDF_GetFont(s.document, panelkit::kFontNames[i], "WinAnsiEncoding");
            if (!s.fonts[i]) {
                // A document lacking one of its faces isn't kept, so an open document has all four
                // fonts.
                PDFSTREAM_DestroyNewDoc();
                return 0;
            }
        }
        return 1;
    });
}

// Only prepares the state and draws nothing. The texts are copied, so the caller's buffers may go
// away afterwards.
int PDFSTREAM_BeginWrite(const char* header, const char* footer, int flags)
{
    return panelkit::Guarded([&] {
        PdfStreamState& s = Pdf();
        s.header = panelkit::Cut(header);
        s.footer = panelkit::Cut(footer);
        s.flags = flags;
        s.pageCount = 0;
        s.x = s.leftMargin;
        // Makes the page look full, so that the first PDFSTREAM_WriteLine opens page 1.
        s.y = s.bottomLimit;
        return 1;
    });
}

// Prints one line below the previous one and returns 1, or 0 on a bad style, a null text, no
// document or a libharu failure. The text is neither wrapped nor cut: 91 characters of 6 points
// fill the 547.276 points between the margins.
int PDFSTREAM_WriteLine(const char* text, int style)
{
    return panelkit::Guarded([&] {
        PdfStreamState& s = Pdf();
        if (style < 0 || style > 3 || !text || !s.document)
            return 0;
        if (s.y < s.bottomLimit + panelkit::kLineStep && !panelkit::OpenPage(s))
            return 0;
        // Set for each line, since a header just printed leaves the oblique face selected.
        if (HPDF_Page_SetFontAndSize(s.page, s.fonts[style], panelkit::kFontSize) != HPDF_OK)
            return 0;
        s.y -= panelkit::kLineStep;
        return HPDF_Page_TextOut(s.page, s.x, s.y, text) == HPDF_OK ? 1 : 0;
    });
}

// Finishes the last page, which no following page will close. Call it after the last line and
// before saving.
int PDFSTREAM_EndWrite()
{
    return panelkit::Guarded([] {
        PdfStreamState& s = Pdf();
        // With nothing open there is nothing to finish, which counts as success.
        if (!s.page && !s.document)
            return 1;
        if (!s.page) {
            // Readers refuse a document without pages ("Invalid page count 0"): a listing without
            // lines is one empty page.
            const HPDF_Page empty = HPDF_AddPage(s.document);
            // This page gets no header or footer, whatever the flags say.
            return empty && panelkit::SetA4(empty) ? 1 : 0;
        }
        // Stands in for the page that won't open, so that WriteFooter's subtraction gives the last
        // page's number.
        ++s.pageCount;
        if ((s.flags & PDF_PAGE_FOOTER) && !panelkit::WriteFooter(s))
            return 0;
        return HPDF_Page_EndText(s.page) == HPDF_OK ? 1 : 0;
    });
}

// A null text leaves its entry out. The first failure stops the rest, but entries already set
// remain.
int PDFSTREAM_SetAttributes(const char* author, const char* creator, const char* title, const char* subject)
{
    return panelkit::Guarded([&] {
        PdfStreamState& s = Pdf();
        if (!s.document)
            return 0;
        const std::pair<HPDF_InfoType, const char*> entries[] = {{HPDF_INFO_AUTHOR, author},
                                                                 {HPDF_INFO_CREATOR, creator},
                                                                 {HPDF_INFO_TITLE, title},
                                                                 {HPDF_INFO_SUBJECT, subject}};
        for (const auto& [type, text] : entries)
            if (text && HPDF_SetInfoAttr(s.document, type, text) != HPDF_OK)
                return 0;
        return 1;
    });
}

int PDFSTREAM_SetTimeAttributes()
{
    return panelkit::Guarded([] {
        PdfStreamState& s = Pdf();
        if (!s.document)
            return 0;
        const time_t now = std::time(nullptr);
        std::tm local{};
        if (!localtime_r(&now, &local))
            return 0;
        HPDF_Date date{};
        date.year = local.tm_year + 1900;
        date.month = local.tm_mon + 1;
        date.day = local.tm_mday;
        date.hour = local.tm_hour;
        date.minutes = local.tm_min;
        // tm_sec can be 60 in a leap second; the date is held to 59.
        date.seconds = std::min(local.tm_sec, 59);
        if (local.tm_isdst < 0) {
            // The zone's state is unknown.
            date.ind = ' ';
        } else {
            // The offset as the zone's bias counts it, in minutes west of UTC, daylight included.
            const long bias = -local.tm_gmtoff / 60;
            // For a zone 5:30 east, tm_gmtoff is 19800 and the bias -330, giving '+', 5 and 30.
            // UTC has bias 0 and so gets '-' with 0 and 0.
            date.ind = bias < 0 ? '+' : '-';
            date.off_hour = static_cast<HPDF_INT>(std::labs(bias) / 60);
            date.off_minutes = static_cast<HPDF_INT>(std::labs(bias) % 60);
        }
        if (HPDF_SetInfoDateAttr(s.document, HPDF_INFO_CREATION_DATE, date) != HPDF_OK)
            return 0;
        return HPDF_SetInfoDateAttr(s.document, HPDF_INFO_MOD_DATE, date) == HPDF_OK ? 1 : 0;
    });
}

// Needs an open document and a path that isn't empty. The document stays open afterwards, until it
// is destroyed or replaced.
int PDFSTREAM_SaveToFile(const char* path)
{
    return panelkit::Guarded([&] {
        PdfStreamState& s = Pdf();
        if (!s.document || !path || !*path)
            return 0;
        const std::string diskPath = panelkit::TextToDiskName(path);
        // The document is made in memory first, then written to a temporary file beside the target
        // that takes the target's place only once whole: a failed save leaves the earlier file as it was.
        if (HPDF_SaveToStream(s.document) != HPDF_OK)
            return 0;
        const HPDF_UINT32 total = HPDF_GetStreamSize(s.document);
        const bool saved = platform::WriteFileAtomically(diskPath, [&](const platform::ChunkWriter& write) {
            std::array<HPDF_BYTE, 64 * 1024> chunk;
            HPDF_UINT32 written = 0;
            for (;;) {
                // Set anew in each round: it goes in as the room in the chunk and comes back as
                // the bytes read.
                HPDF_UINT32 size = chunk.size();
                const HPDF_STATUS status = HPDF_ReadFromStream(s.document, chunk.data(), &size);
                if (status != HPDF_OK && status != HPDF_STREAM_EOF)
                    return false;
                if (size > 0 && !write(chunk.data(), size))
                    return false;
                written += size;
                // A document of 100,000 bytes arrives as 65,536 and then 34,464. If the sum misses
                // the announced size, the write is reported as failed.
                if (status == HPDF_STREAM_EOF || size == 0)
                    return written == total;
            }
        });
        // The end of the stream is told as an error, which would stay on the document.
        HPDF_ResetError(s.document);
        return saved ? 1 : 0;
    });
}

}  // extern "C"
