#pragma once
// The show's listings printed to PDF, one file per part of the show (cues, groups, effects,
// submaster pages, patch, setup, show information): fixed-pitch lines of at most 80 characters,
// bold for headings, through Panelkit's PDF line writer. The lines of each part are built here
// without any writer, so that they can be read and compared as they are; the writers then hand
// them to the PDF writer one by one.
//
// Texts are Windows-1252 throughout, as the show's records and the PDF writer keep them.
// User-interface thread only: the PDF writer holds one document for the whole process.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/records/ShowObject.h"

// The parts of a show that can be listed, in the order of the print dialog's part list.
enum ShowListingPart : int {
    LISTING_CUES = 0,
    LISTING_GROUPS = 1,
    LISTING_EFFECTS = 2,
    LISTING_SUB_PAGES = 3,
    LISTING_PATCH = 4,
    LISTING_SETUP = 5,
    LISTING_INFO = 6,
};
inline constexpr int SHOW_LISTING_PARTS = 7;

struct ShowListingPartInfo {
    const char* entry;        // the part list's entry: "Cues"
    const char* subject;      // the document's subject: "Cues Listing"
    const char* suffix;       // appended to the show name for the file: "_PRINT_Cues.pdf"
    const char* titleFormat;  // the first line, of the show name and the date: "%s  -  Cues Listing : %s"
};
// The part's texts; null for a part outside 0..6.
const ShowListingPartInfo* ListingPartInfo(int part);

// Font styles of the PDF writer's lines (Panelkit's PdfFontStyle).
enum ListingLineStyle : int {
    LISTING_REGULAR = 0,  // Courier
    LISTING_BOLD = 1,     // Courier-Bold
};

// One line of a listing as the PDF writer gets it.
struct ListingLine {
    std::string text;
    int style = LISTING_REGULAR;
    bool operator==(const ListingLine&) const = default;
};

inline constexpr std::size_t LISTING_LINE_CHARS = 80;

// A cue or link number as the listings print it: "%6.1f", cut after its fourth character when the
// value is whole, blanks trimmed; "" for 0. Meant for cue numbers below 10000: 12345 prints "1234".
std::string FormatPrintNumber(float value);
// A link: as FormatPrintNumber below 10000; from 10000 on (macro, device-cue and sequence links)
// the whole value ("400000"), which FormatPrintNumber would cut to its first four digits.
std::string FormatPrintLink(float value);
// Tenths of a second (their low 16 bits): "" for 0, "s.t" below a minute, "m:ss" from a minute on
// (the tenths then not shown).
std::string FormatPrintTime(uint32_t tenths);
// A level 0..255 as the percent the listings print: level x 100 / 255 + 0.5, truncated.
int ListingPercent(int level);

// The entries of the print dialog's list for a part (none for patch, setup and information). Entry
// k stands for cue k + 1, group k, effect k and submaster page k + 1: cue 0 and the main page 0 are
// never listed.
std::vector<std::string> ListingEntries(const ShowObject& show, int part);

// The lines of a part after the title line and its empty line, for the selected list entries
// (ascending list indexes; one outside the table is passed over). Patch, setup and information take
// no selection. Information prints the identity as it stands: stamp it first (StampListingTimes).
std::vector<ListingLine> ListingLines(const ShowObject& show, int part, std::span<const int32_t> selection);
// The title line: the part's format of the show name and "<short date>  @  <hh:mm>" of now (the
// user's short date and 24-hour time), cut to 80 characters.
std::string ListingTitleLine(int part, const char* showName, const SystemTime& now);
// The show information listing stamps the show's identity with now: its last-modified time when
// the show is modified, its last-used time always. The modified flag stays as it is.
void StampListingTimes(ShowObject& show, const SystemTime& now);

// Panelkit's PDF writer, found by export name in the loaded library (the console's link to it, or
// a test's own load). Every call must be there for a listing to be printed.
struct PdfWriterCalls {
    int (*initialize)() = nullptr;                                                   // PDFSTREAM_Initialize
    int (*release)() = nullptr;                                                      // PDFSTREAM_Release
    void (*destroyNewDoc)() = nullptr;                                               // PDFSTREAM_DestroyNewDoc
    int (*createNewDoc)() = nullptr;                                                 // PDFSTREAM_CreateNewDoc
    int (*saveToFile)(const char* path) = nullptr;                                   // PDFSTREAM_SaveToFile
    int (*beginWrite)(const char* header, const char* footer, int flags) = nullptr;  // PDFSTREAM_BeginWrite
    int (*writeLine)(const char* text, int style) = nullptr;                         // PDFSTREAM_WriteLine
    int (*endWrite)() = nullptr;                                                     // PDFSTREAM_EndWrite
    int (*setAttributes)(const char* author, const char* creator, const char* title,
                         const char* subject) = nullptr;  // PDFSTREAM_SetAttributes
    int (*setTimeAttributes)() = nullptr;                 // PDFSTREAM_SetTimeAttributes
};
// Fills calls from exportOf (an export by name, null when missing); false when any is missing.
bool FindPdfWriterCalls(void* (*exportOf)(const char* name), PdfWriterCalls& calls);

inline constexpr int PDF_LISTING_PATH_SIZE = 261;
inline constexpr int PDF_LISTING_TEXT_SIZE = 128;

// One listing being written: its file, subject, title and current line, the writer it goes
// through and the clock that dates it (the local time by default; tests fix it).
struct PdfListingContext {
    char path[PDF_LISTING_PATH_SIZE] = {};
    char subject[PDF_LISTING_TEXT_SIZE] = {};
    char title[PDF_LISTING_TEXT_SIZE] = {};
    char line[PDF_LISTING_TEXT_SIZE] = {};  // at most 80 characters
    PdfWriterCalls writer;
    SystemTime (*now)() = LocalSystemTimeNow;
};

// Readies the writer and a new document and keeps the three texts: 1; 0 (the writer reset) when the
// writer cannot be readied, a call is missing or a text does not fit its field.
int BeginPdfListing(PdfListingContext& context, const char* title, const char* subject, const char* path);
// Takes text as the current line: 0, or 2 (the line unchanged) for a text over 80 characters.
int SetPdfLine(PdfListingContext& context, const char* text);
// Ends the last page, sets the document's author "Kelmarin", creator "Brevantor", title, subject and
// dates, and saves it to the context's path (replacing a file there whole, or leaving it as it
// was); the writer is reset in every case. 1 when all of it succeeded.
int EndPdfListing(PdfListingContext& context);
// Frees the writer's document and clears its state (nothing without the calls).
void ResetPdfWriter(const PdfListingContext& context);

// One writer per part: the listing of showName's part to path (Windows-1252), the selection as in
// ListingLines. 1 when the file was written; 0 on any failure of the writer and for a line over 80
// characters, the writer then reset and nothing saved (an earlier file of that name kept whole).
struct ShowListingRequest {
    const char* showName = "";
    const char* path = "";
    std::span<const int32_t> selection;
};
int PrintCuesListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request);
int PrintGroupsListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request);
int PrintEffectsListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request);
int PrintSubPagesListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request);
int PrintPatchListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request);
int PrintSetupListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request);
// Stamps the identity first (StampListingTimes with the context's clock), in memory only.
int PrintInfoListing(PdfListingContext& context, ShowObject& show, const ShowListingRequest& request);
// The writer of a part by its number; 0 for a part outside 0..6.
int PrintShowListing(PdfListingContext& context, ShowObject& show, int part, const ShowListingRequest& request);
