/*
 * Turns the records of a show into lines of text, one part of the show at a time, and prints them
 * as a PDF document. The line builders hand their lines to a LineSink, which either collects them
 * in a vector (ListingLines) or passes them on to the PDF writer as they are made, so both ways
 * give the same text for a part. A print runs from PrintShowListing through PrintListing:
 * BeginPdfListing, beginWrite, title, part lines, EndPdfListing, in that order. PdfListingContext
 * carries the path, texts, current line and writer calls between these steps, and a failure ends
 * in ResetPdfWriter with nothing saved.
 */
#include "console/showfile/ShowListings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <type_traits>

#include "console/showfile/CueEditOps.h"
#include "platform/LocalTimeText.h"
#include "platform/TextCodec.h"

namespace {

// A centred "- n -" page number at the foot of every page, no header (Panelkit's PDF_PAGE_FOOTER,
// PDF_POS_CENTER and PDF_PAGE_NUMBER).
constexpr int LISTING_PAGE_FLAGS = 0x20A;
constexpr char LISTING_AUTHOR[] = "Kelmarin";
constexpr char LISTING_CREATOR[] = "Brevantor";

// Indexed by part number, so the rows must stay in the order of ShowListingPart. ListingTitleLine
// feeds the last text to snprintf with exactly two strings, the show name and then the date; a
// changed text must keep both %s in that order.
constexpr ShowListingPartInfo PARTS[SHOW_LISTING_PARTS] = {
    {"Cues", "Cues Listing", "_PRINT_Cues.pdf", "%s  -  Cues Listing : %s"},
    {"Groups", "Groups Listing", "_PRINT_Groups.pdf", "%s  -  Groups Listing : %s"},
    {"Effects", "Effects Listing", "_PRINT_Effects.pdf", "%s  -  Effects Listing : %s"},
    {"Sub Pages", "SubMasterPages Listing", "_PRINT_SubPgs.pdf", "%s  -  SubMasters Listing : %s"},
    {"Patch", "Patch Listing", "_PRINT_Patch.pdf", "%s  -  Patch Listing : %s"},
    {"Setup", "Setup Listing", "_PRINT_Setup.pdf", "%s  -  Setup Listing : %s"},
    {"Info", "Show infos Listing", "_PRINT_Info.pdf", "%s  -  Info Listing : %s"},
};

// The arguments go on to snprintf as they are, so a std::string has to be passed as c_str().
// Results longer than 255 characters are cut, and a formatting error gives "".
template <typename... Args> std::string Format(const char* format, Args... args)
{
    char text[256];
    const int length = std::snprintf(text, sizeof text, format, args...);
    // snprintf returns the length the whole text would have had, which can exceed the buffer; the
    // minimum keeps the copy to the characters really written.
    return length <= 0 ? std::string() : std::string(text, std::min<std::size_t>(length, sizeof text - 1));
}

// A text field of a record, which a damaged show may leave unterminated.
template <std::size_t N> std::string FieldOf(const char (&field)[N])
{
    return platform::FieldText(field, N);
}

// A count as the table can hold it: a damaged count never reads past the table.
int Bounded(int32_t count, int capacity)
{
    return std::clamp<int32_t>(count, 0, capacity);
}

// "<heading> : n    TEXT : name", or "<heading> : n" without a name.
std::string NumberedHeading(const char* heading, int number, const std::string& name)
{
    return name.empty() ? Format("%s : %d", heading, number)
                        : Format("%s : %d    TEXT : %s", heading, number, name.c_str());
}

// Where a part's lines go as they are made: a list (ListingLines) or the PDF writer. After a
// failure it takes nothing more and the parts stop at their next record.
class LineSink {
public:
    // The text is only viewed, often in a temporary string that dies after the Put call, so a sink
    // that keeps a line must copy it.
    struct Line {
        std::string_view text;
        int style;
    };
    virtual ~LineSink() = default;
    virtual void Put(const Line& line) = 0;
    // ForSelected asks this between records. Within a record the remaining lines are still put,
    // and the failed sink ignores them.
    bool Failed() const { return m_failed; }

protected:
    bool m_failed = false;
};

class LineList final : public LineSink {
public:
    explicit LineList(std::vector<ListingLine>& lines) : m_lines(lines) {}
    // The copy into a std::string is needed because the viewed text is gone once the caller's
    // statement ends.
    void Put(const Line& line) override { m_lines.push_back({std::string(line.text), line.style}); }

private:
    // Owned by the caller, who must keep the vector alive as long as this list.
    std::vector<ListingLine>& m_lines;
};

// The channel lines: entries "%3d/%02d  " of channel and percent ("%3d/FF  " at 100 %) behind a
// prefix, as many on a line as fit within 80 characters. A channel whose percent is 0 adds
// nothing: an empty entry would only shift the columns.
class ChannelLines {
public:
    ChannelLines(LineSink& out, const char* prefix) : m_out(out), m_prefix(prefix), m_line(prefix)
    {
        m_line.reserve(LISTING_LINE_CHARS);
    }
    // Puts out the last, partly filled line. What follows the channels must therefore come after
    // the object's scope has ended, or it would appear above that line.
    ~ChannelLines() { Finish(); }
    // A copy would hold the same unfinished line and put it out a second time on destruction.
    ChannelLines(const ChannelLines&) = delete;
    ChannelLines& operator=(const ChannelLines&) = delete;

    // The test is on the rounded percent, not the level: level 1 gives 0.39 + 0.5, truncated to 0,
    // and is left out, while level 2 gives 0.78 + 0.5 and is listed as 01.
    void Add(int channel, int level)
    {
        const int percent = ListingPercent(level);
        if (percent == 0)
            return;
        char entry[32];
        const std::size_t length = Entry(entry, channel, percent);
        // With the prefix "  " and entries of 8 characters, nine entries make 74; a tenth would
        // make 82, so it starts a new line. The second condition keeps a line holding nothing but
        // the prefix from being put out when a single entry is too long.
        if (m_line.size() + length > LISTING_LINE_CHARS && m_line.size() > m_prefix.size()) {
            m_out.Put({m_line, LISTING_REGULAR});
            m_line = m_prefix;
        }
        m_line.append(entry, length);
    }
    void Finish()
    {
        // The line starts with the prefix, so a greater length means at least one entry. Going
        // back to the prefix afterwards makes a repeated call put nothing.
        if (m_line.size() > m_prefix.size())
            m_out.Put({m_line, LISTING_REGULAR});
        m_line = m_prefix;
    }

private:
    // "%3d/%02d  ", or "%3d/FF  " at 100 %, spelled out for the usual channel numbers: a full show's
    // cue listing has two million of them.
    static std::size_t Entry(char (&entry)[32], int channel, int percent)
    {
        // Numbers that do not fit the fixed three-digit layout below go through snprintf, which
        // lets the entry grow: channel 1000 at 50 gives "1000/50  ", nine characters. That is why
        // the length is returned and not assumed to be 8.
        if (channel < 0 || channel > 999 || percent > 100) {
            const int length = percent >= 100 ? std::snprintf(entry, sizeof entry, "%3d/FF  ", channel)
                                              : std::snprintf(entry, sizeof entry, "%3d/%02d  ", channel, percent);
            return static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof entry) - 1));
        }
        // Leading zeros become blanks, as %3d would have them: channel 7 at 45 gives "  7/45  ",
        // channel 105 gives "105/45  ". The tens are taken modulo 10 so that 105 yields 0 there
        // and not 10.
        entry[0] = channel >= 100 ? static_cast<char>('0' + channel / 100) : ' ';
        entry[1] = channel >= 10 ? static_cast<char>('0' + channel / 10 % 10) : ' ';
        entry[2] = static_cast<char>('0' + channel % 10);
        entry[3] = '/';
        entry[4] = percent == 100 ? 'F' : static_cast<char>('0' + percent / 10);
        entry[5] = percent == 100 ? 'F' : static_cast<char>('0' + percent % 10);
        entry[6] = ' ';
        entry[7] = ' ';
        // No terminator is written; Add appends by length.
        return 8;
    }

    LineSink& m_out;
    std::string m_prefix;
    std::string m_line;
};

// Looks at the raw levels, not the percents, so a record whose highest level is 1 counts as having
// levels although ChannelLines then prints no entry for it.
bool AnyLevel(const uint8_t (&levels)[CONSOLE_CHANNELS])
{
    return std::any_of(std::begin(levels), std::end(levels), [](uint8_t level) { return level != 0; });
}

// The style matters even without text, since ListingLine compares it: the builders use bold when
// the empty line stands in place of missing channel levels, and regular to close a record.
void AddEmpty(LineSink& out, int style)
{
    out.Put({"", style});
}

// The selected entries that stand for a record of a table of count records, entry + offset the
// record's index; others (out of range, a damaged selection) are passed over.
template <typename Each>
void ForSelected(const LineSink& out, std::span<const int32_t> selection, int offset, int count, Each each)
{
    // Entries are taken in the order given, and a repeated entry is listed again. With offset 1
    // and 5 records, entries 0 to 3 reach records 1 to 4, and entry 4 is passed over.
    for (const int32_t entry : selection) {
        if (out.Failed())
            return;
        if (entry >= 0 && entry + offset < count)
            each(entry + offset);
    }
}

void CueLines(const ShowObject& show, std::span<const int32_t> selection, LineSink& out)
{
    // Loaded once, so the lines of the whole listing come from the same table.
    const CueRecord* cues = show.cues.load(std::memory_order_relaxed);
    if (!cues)
        return;
    // Offset 1 makes list entry 0 stand for record 1. Record 0 is thus never listed, and c - 1
    // below is always a valid index.
    ForSelected(out, selection, 1, Bounded(show.cueCount.load(std::memory_order_relaxed), MAX_CUES), [&](int c) {
        const CueRecord& cue = cues[c];
        const CueRecord& before = cues[c - 1];
        out.Put({Format("CUE : %s    TEXT : %s", FormatPrintNumber(cue.number).c_str(), FieldOf(cue.text).c_str()),
                 LISTING_BOLD});
        // The in times and the wait come from the cue itself, but both out times from the record
        // before it: record 3 prints its own defaultInTime beside the defaultOutTime of record 2.
        // A time of 0 leaves nothing after its slash.
        out.Put({Format("Tin/%s  Tout/%s  TDin/%s  TDout/%s  TWait/%s  Link/%s",
                        FormatPrintTime(cue.defaultInTime).c_str(), FormatPrintTime(before.defaultOutTime).c_str(),
                        FormatPrintTime(cue.defaultInDelay).c_str(), FormatPrintTime(before.defaultOutDelay).c_str(),
                        FormatPrintTime(cue.wait).c_str(), FormatPrintLink(cue.link).c_str()),
                 LISTING_REGULAR});
        out.Put({"Channels", LISTING_BOLD});
        // The return leaves only the lambda, so this cue ends here and the next selected one
        // follows.
        if (!AnyLevel(cue.levels)) {
            AddEmpty(out, LISTING_BOLD);
            return;
        }
        {
            // The enclosing braces end the life of lines before AddEmpty runs, so the last channel
            // line comes out ahead of the empty line.
            ChannelLines lines(out, "  ");
            for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
                lines.Add(channel + 1, cue.levels[channel]);
        }
        AddEmpty(out, LISTING_REGULAR);
    });
}

void GroupLines(const ShowObject& show, std::span<const int32_t> selection, LineSink& out)
{
    if (!show.groups)
        return;
    ForSelected(out, selection, 0, Bounded(show.groupCount, MAX_GROUPS), [&](int g) {
        const GroupRecord& group = show.groups[g];
        out.Put({NumberedHeading("GROUP", g + 1, FieldOf(group.name)), LISTING_BOLD});
        out.Put({"Channels", LISTING_BOLD});
        {
            ChannelLines lines(out, "  ");
            // Bit 0 of members decides whether a channel belongs to the group. A member stored
            // with level 0 is listed as 255, printed "FF", because ChannelLines would otherwise
            // drop it and the member would be missing from the listing.
            for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
                if (group.members[channel] & 0x1)
                    lines.Add(channel + 1, group.levels[channel] == 0 ? 255 : group.levels[channel]);
        }
        AddEmpty(out, LISTING_REGULAR);
    });
}

const char* EffectOrderName(uint8_t mode)
{
    static constexpr const char* NAMES[4] = {"Normal", "Inverted", "Up-Down", "Random"};
    // The mask takes the order out of the mode byte, which also holds the soft flag; it must leave
    // no more than 0 to 3 for the four names.
    return NAMES[mode & EFFECT_ORDER_MASK];
}

void EffectLines(const ShowObject& show, std::span<const int32_t> selection, LineSink& out)
{
    if (!show.effects)
        return;
    ForSelected(out, selection, 0, Bounded(show.effectCount.load(std::memory_order_relaxed), MAX_EFFECTS), [&](int e) {
        const EffectRecord& effect = show.effects[e];
        out.Put({NumberedHeading("EFFECT", e + 1, FieldOf(effect.name)), LISTING_BOLD});
        out.Put({Format("  Mode : %s    Type : %s    Speed : %d", EffectOrderName(effect.mode),
                        (effect.mode & EFFECT_MODE_SOFT) ? "Soft" : "Hard", static_cast<int>(effect.speed)),
                 LISTING_REGULAR});
        // The counts come from the record, so they are limited to the sizes of its arrays before
        // they serve as loop bounds.
        const int steps = std::min<int>(effect.stepCount, EFFECT_MAX_STEPS);
        const int channels = std::min<int>(effect.channelCount, EFFECT_MAX_CHANNELS);
        for (int s = 0; s < steps; ++s) {
            out.Put({Format("  STEP : %d", s + 1), LISTING_REGULAR});
            // Made anew for each step: its destructor puts the step's last line before the next
            // STEP heading. A step with all its levels at 0 shows the heading alone.
            ChannelLines lines(out, "    ");
            for (int k = 0; k < channels; ++k)
                lines.Add(effect.channels[k] + 1, effect.stepLevels[s][k]);
        }
        AddEmpty(out, LISTING_REGULAR);
    });
}

void SubPageLines(const ShowObject& show, std::span<const int32_t> selection, LineSink& out)
{
    if (!show.subMasterPages)
        return;
    // Offset 1 skips page 0, so list entry 0 is page 1. The heading prints p without adding 1, as
    // the index already is the page's number, whereas the strips below count from 0 and are
    // printed as k + 1.
    ForSelected(out, selection, 1, Bounded(show.subMasterPageCount, MAX_SUBMASTER_PAGES), [&](int p) {
        const SubMasterPage& page = show.subMasterPages[p];
        out.Put({NumberedHeading("SUBS PAGE", p, FieldOf(page.name)), LISTING_BOLD});
        for (int k = 0; k < SUBMASTER_STRIPS; ++k) {
            const SubMasterSlot& slot = page.slots[k];
            out.Put({NumberedHeading("  SUB", k + 1, FieldOf(slot.name)), LISTING_BOLD});
            out.Put({Format("  Tin/ %s    Tout/ %s", FormatPrintTime(slot.fadeInTicks).c_str(),
                            FormatPrintTime(slot.fadeOutTicks).c_str()),
                     LISTING_REGULAR});
            out.Put({"  Channels :", LISTING_BOLD});
            // A strip without levels still gets its name, times and "Channels :" heading, followed
            // by a bold empty line; continue then moves on to the next strip of the same page.
            if (!AnyLevel(slot.levels)) {
                AddEmpty(out, LISTING_BOLD);
                continue;
            }
            {
                ChannelLines lines(out, "    ");
                for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
                    lines.Add(channel + 1, slot.levels[channel]);
            }
            AddEmpty(out, LISTING_REGULAR);
        }
        // Comes on top of the empty line that closed the last strip, so pages are set apart by two
        // empty lines.
        AddEmpty(out, LISTING_REGULAR);
    });
}

const char* CurveName(uint8_t curve)
{
    static constexpr const char* NAMES[DIMMER_CURVE_COUNT] = {"Lin", "Flu", "StR", "LnL", "Usr"};
    return curve < DIMMER_CURVE_COUNT ? NAMES[curve] : "???";
}

void PatchLines(const ShowObject& show, LineSink& out)
{
    out.Put({"    Channel->Dimmer@MaxLevel(Curve)", LISTING_BOLD});
    AddEmpty(out, LISTING_BOLD);
    std::string line;
    // Testing show.patch in the loop condition means that a show without a patch still yields the
    // heading and its empty lines.
    for (int output = 0; show.patch && output < DMX_FRAME_OUTPUTS; ++output) {
        const PatchEntry& entry = show.patch[output];
        const int percent = ListingPercent(entry.maxLevel);
        const std::string level = percent >= 100 ? std::string("FF") : Format("%02d", percent);
        // The channel is printed as stored, with 000 for none, while the output index counts from
        // 0 and gets 1 added: channel 1 on index 11 at full level and the first curve reads "
        // 001->012@FF(Lin)".
        const std::string text = Format("  %03d->%03d@%s(%s)", entry.channel > 0 ? entry.channel : 0, output + 1,
                                        level.c_str(), CurveName(entry.curve));
        // An entry with three-digit numbers takes 18 characters, so four fill a line with 72 and a
        // fifth would make 90. The check for an empty line keeps a blank one from being put out
        // first.
        if (line.size() + text.size() > LISTING_LINE_CHARS && !line.empty()) {
            out.Put({line, LISTING_REGULAR});
            line.clear();
        }
        line += text;
    }
    if (!line.empty())
        out.Put({line, LISTING_REGULAR});
    AddEmpty(out, LISTING_REGULAR);
}

const char* YesNo(int32_t value)
{
    return value != 0 ? "YES" : "NO";
}

std::string MidiModeName(int32_t mode)
{
    static constexpr const char* NAMES[4] = {"(-Disabled-)", "Transmit", "Receive", "Transmit/Receive"};
    // A mode outside 0 to 3 is shown as its number, so 7 prints "7" and the stored value remains
    // visible.
    return mode >= 0 && mode < 4 ? NAMES[mode] : Format("%d", static_cast<int>(mode));
}

void SetupLines(const ShowObject& show, LineSink& out)
{
    const SetupShow& setup = show.setup;
    // Unlike the channel lines, full level prints as "100%" here, not as "FF". The loop variable
    // is a string of its own that lives until Put returns, as long as the view in Line needs it.
    for (std::string text : {Format("Default Level : %d%%", ListingPercent(setup.defaultLevel)),
                             Format("Default +/- Level : %d%%", ListingPercent(setup.defaultLevelStep)),
                             "Default XFade time : " + FormatPrintTime(setup.defaultCrossfadeTime),
                             "Default Back time : " + FormatPrintTime(setup.defaultBackTime),
                             std::string("Solo on Xout : ") + YesNo(setup.soloOnXout),
                             std::string("Record Cue Locked : ") + YesNo(setup.recordCueLocked),
                             "Midi Mode : " + MidiModeName(setup.midiMode)})
        out.Put({std::move(text), LISTING_REGULAR});
    AddEmpty(out, LISTING_REGULAR);
}

std::string LongDateAndTime(const SystemTime& time)
{
    std::tm tm{};
    // When the stored time cannot be converted the result is "", and the line in InfoLines shows
    // just its label.
    if (!SystemTimeToTm(time, tm))
        return {};
    return platform::UserLongDateText(tm) + "  @  " + platform::UserTimeText(tm, false);
}

void InfoLines(const ShowObject& show, LineSink& out)
{
    const SysIdent& identity = show.identity;
    // Cue and page counts leave out record 0, which the listings never show: 12 cue records print
    // as 11. Groups and effects have no such record and print their full count.
    for (std::string text :
         {"Version : " + FieldOf(identity.versionText), "Created     : " + LongDateAndTime(identity.created),
          "Modified    : " + LongDateAndTime(identity.lastModified),
          "Last access : " + LongDateAndTime(identity.lastUsed),
          Format("Cues       : %d", Bounded(show.cueCount.load(std::memory_order_relaxed), MAX_CUES) - 1),
          Format("Groups     : %d", Bounded(show.groupCount, MAX_GROUPS)),
          Format("Subs Pages : %d", Bounded(show.subMasterPageCount, MAX_SUBMASTER_PAGES) - 1),
          Format("Effects    : %d", Bounded(show.effectCount.load(std::memory_order_relaxed), MAX_EFFECTS)),
          "Comment    : " + FieldOf(identity.comment)})
        out.Put({std::move(text), LISTING_REGULAR});
    AddEmpty(out, LISTING_REGULAR);
}

// BeginPdfListing and EndPdfListing ask this before using the writer; the calls made between them,
// beginWrite and writeLine, rely on that and are not tested for null again.
bool HasEveryCall(const PdfWriterCalls& w)
{
    return w.initialize && w.release && w.destroyNewDoc && w.createNewDoc && w.saveToFile && w.beginWrite &&
           w.writeLine && w.endWrite && w.setAttributes && w.setTimeAttributes;
}

// The size includes the terminator, so a field of 261 takes 260 characters. A longer text is
// refused and the field left as it was, not cut: a cut path would name a different file. Null
// counts as "".
bool CopyText(char* field, std::size_t size, const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length >= size)
        return false;
    std::memcpy(field, text ? text : "", length);
    field[length] = '\0';
    return true;
}

// Patch, setup and information ignore the selection and are listed whole. An unknown part puts no
// lines.
void PartLines(const ShowObject& show, int part, std::span<const int32_t> selection, LineSink& out)
{
    switch (part) {
    case LISTING_CUES:
        CueLines(show, selection, out);
        break;
    case LISTING_GROUPS:
        GroupLines(show, selection, out);
        break;
    case LISTING_EFFECTS:
        EffectLines(show, selection, out);
        break;
    case LISTING_SUB_PAGES:
        SubPageLines(show, selection, out);
        break;
    case LISTING_PATCH:
        PatchLines(show, out);
        break;
    case LISTING_SETUP:
        SetupLines(show, out);
        break;
    case LISTING_INFO:
        InfoLines(show, out);
        break;
    default:
        break;
    }
}

// Each line straight to the PDF writer as it is made: a full show's cue listing is a quarter of
// a million lines, never held whole.
class PdfLineWriter final : public LineSink {
public:
    explicit PdfLineWriter(PdfListingContext& context) : m_context(context) {}
    void Put(const Line& line) override
    {
        // m_failed is assigned below, not combined with its old value, so without this return a
        // later good line would wipe out an earlier failure.
        if (m_failed)
            return;
        char text[PDF_LISTING_TEXT_SIZE];
        // Cutting only protects the buffer; the check below uses the full length, so an overlong
        // line fails the listing and is not printed shortened. The copy supplies the terminator
        // that a string_view does not promise.
        const std::size_t length = std::min(line.text.size(), sizeof text - 1);
        std::memcpy(text, line.text.data(), length);
        text[length] = '\0';
        // The two calls report success differently: SetPdfLine with 0, writeLine with 1. The order
        // matters, as writeLine prints the context's line that SetPdfLine has just filled.
        m_failed = line.text.size() > LISTING_LINE_CHARS || SetPdfLine(m_context, text) != 0 ||
                   m_context.writer.writeLine(m_context.line, line.style) != 1;
    }

private:
    PdfListingContext& m_context;
};

// Every listing: the document begun, the title line bold and an empty bold line, the part's lines,
// the document ended and saved. The writer is reset after any failure and after the save.
int PrintListing(PdfListingContext& context, const ShowObject& show, int part, const ShowListingRequest& request,
                 const SystemTime& now)
{
    const ShowListingPartInfo* info = ListingPartInfo(part);
    const char* showName = request.showName ? request.showName : "";
    // The show name also becomes the document's title, so a name that does not fit the title field
    // fails the listing here, even though the title line itself would merely be cut.
    if (!info || BeginPdfListing(context, showName, info->subject, request.path) != 1)
        return 0;
    PdfLineWriter writer(context);
    const bool begun = context.writer.beginWrite(nullptr, nullptr, LISTING_PAGE_FLAGS) == 1;
    if (begun) {
        const std::string title = ListingTitleLine(part, showName, now);
        writer.Put({title, LISTING_BOLD});
        writer.Put({"", LISTING_BOLD});
        PartLines(show, part, request.selection, writer);
    }
    // A failure among the lines is noticed here, after PartLines has returned. EndPdfListing, the
    // one place that saves, is then not reached.
    if (!begun || writer.Failed()) {
        ResetPdfWriter(context);
        return 0;
    }
    return EndPdfListing(context);
}

int PrintPart(PdfListingContext& context, const ShowObject& show, int part, const ShowListingRequest& request)
{
    // A context without a clock falls back to the local time.
    const SystemTime now = context.now ? context.now() : LocalSystemTimeNow();
    return PrintListing(context, show, part, request, now);
}

}  // namespace

const ShowListingPartInfo* ListingPartInfo(int part)
{
    return part >= 0 && part < SHOW_LISTING_PARTS ? &PARTS[part] : nullptr;
}

std::string FormatPrintNumber(float value)
{
    // Zero is the "no number" case and prints as nothing, which leaves "Link/" bare for a cue
    // without a link.
    if (value == 0.0F)
        return {};
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%6.1f", static_cast<double>(value));
    std::string printed(text, std::clamp(length, 0, static_cast<int>(sizeof text) - 1));
    // A whole value loses its ".0" by position: 12 is formatted as "  12.0", cut to "  12" and
    // trimmed to "12", while 12.5 keeps all of "  12.5". The isfinite test is needed because trunc
    // returns infinity unchanged, and "   inf" would be cut to "   i".
    if (std::isfinite(value) && std::trunc(value) == value && printed.size() > 4)
        printed.resize(4);
    const std::size_t first = printed.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const std::size_t last = printed.find_last_not_of(' ');
    return printed.substr(first, last - first + 1);
}

std::string FormatPrintLink(float value)
{
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // goes to FormatPrintNumber.
    if (!(value >= 10000.0F))
        return FormatPrintNumber(value);
    std::string whole = Format("%.1f", static_cast<double>(value));
    // Only a trailing ".0" is removed: 400000 becomes "400000", while 10000.5 keeps its fraction.
    if (whole.size() > 2 && whole.compare(whole.size() - 2, 2, ".0") == 0)
        whole.resize(whole.size() - 2);
    return whole;
}

std::string FormatPrintTime(uint32_t tenths)
{
    // Higher bits are dropped before the test for zero, so 65536 prints "" just like 0. The
    // longest time is 65535 tenths, "109:13".
    const unsigned t = tenths & 0xFFFFu;
    if (t == 0)
        return {};
    if (t < 600)
        return Format("%u.%u", t / 10, t % 10);
    // There are 600 tenths to a minute: 754 gives 1 minute and 75 % 60 = 15 seconds, "1:15", with
    // the last 4 tenths dropped. Below 600, 45 gives "4.5".
    return Format("%u:%02u", t / 600, (t / 10) % 60);
}

int ListingPercent(int level)
{
    // Adding 0.5 before truncating rounds to the nearest percent for levels from 0 up: 128 gives
    // 50.2 and prints 50. Level 254 gives 99.6 and rounds to 100, so it is listed as "FF" just
    // like 255.
    return static_cast<int>(level * 100.0 / 255.0 + 0.5);
}

// The position of an entry here is what comes back as the selection. Cues and pages start at index
// 1 and groups and effects at 0, matching the offsets that the line builders pass to ForSelected;
// the two must change together.
std::vector<std::string> ListingEntries(const ShowObject& show, int part)
{
    std::vector<std::string> entries;
    switch (part) {
    case LISTING_CUES:
        if (const CueRecord* cues = show.cues.load(std::memory_order_relaxed))
            for (int c = 1; c < Bounded(show.cueCount.load(std::memory_order_relaxed), MAX_CUES); ++c)
                entries.push_back(Format("%s    %s", FormatCueNumberAt(show, c), FieldOf(cues[c].text).c_str()));
        break;
    case LISTING_GROUPS:
        for (int g = 0; show.groups && g < Bounded(show.groupCount, MAX_GROUPS); ++g)
            entries.push_back(" " + FieldOf(show.groups[g].name));
        break;
    case LISTING_EFFECTS:
        for (int e = 0; show.effects && e < Bounded(show.effectCount.load(std::memory_order_relaxed), MAX_EFFECTS); ++e)
            entries.push_back(" " + FieldOf(show.effects[e].name));
        break;
    case LISTING_SUB_PAGES:
        for (int p = 1; show.subMasterPages && p < Bounded(show.subMasterPageCount, MAX_SUBMASTER_PAGES); ++p)
            entries.push_back(" " + FieldOf(show.subMasterPages[p].name));
        break;
    default:
        break;
    }
    return entries;
}

std::vector<ListingLine> ListingLines(const ShowObject& show, int part, std::span<const int32_t> selection)
{
    std::vector<ListingLine> lines;
    LineList list(lines);
    // LineList never reports a failure, so the whole selection is worked through.
    PartLines(show, part, selection, list);
    return lines;
}

std::string ListingTitleLine(int part, const char* showName, const SystemTime& now)
{
    const ShowListingPartInfo* info = ListingPartInfo(part);
    if (!info)
        return {};
    std::tm tm{};
    std::string when;
    // If the time cannot be converted, the date stays empty and the title still carries the show
    // name.
    if (SystemTimeToTm(now, tm))
        when = platform::UserDateText(tm) + "  @  " + platform::UserTimeText(tm, false);
    char title[512];
    const int length = std::snprintf(title, sizeof title, info->titleFormat, showName ? showName : "", when.c_str());
    std::string text(title, std::clamp(length, 0, static_cast<int>(sizeof title) - 1));
    // A longer title would be refused by PdfLineWriter and fail the whole listing. Since the date
    // stands at the end, a long show name pushes it out first.
    if (text.size() > LISTING_LINE_CHARS)
        text.resize(LISTING_LINE_CHARS);
    return text;
}

void StampListingTimes(ShowObject& show, const SystemTime& now)
{
    // Without pending changes lastModified keeps its earlier time, so that merely printing the
    // listing does not make the show look edited.
    if (show.modified.load() != 0)
        show.identity.lastModified = now;
    show.identity.lastUsed = now;
}

bool FindPdfWriterCalls(void* (*exportOf)(const char* name), PdfWriterCalls& calls)
{
    // Cleared before anything else, so a null exportOf also leaves no calls from an earlier
    // search.
    calls = {};
    if (!exportOf)
        return false;
    // The cast takes its type from the field being filled, and nothing checks it against the
    // export. The signatures in PdfWriterCalls must therefore match the library's own.
    const auto find = [exportOf](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(exportOf(name));
    };
    find(calls.initialize, "PDFSTREAM_Initialize");
    find(calls.release, "PDFSTREAM_Release");
    find(calls.destroyNewDoc, "PDFSTREAM_DestroyNewDoc");
    find(calls.createNewDoc, "PDFSTREAM_CreateNewDoc");
    find(calls.saveToFile, "PDFSTREAM_SaveToFile");
    find(calls.beginWrite, "PDFSTREAM_BeginWrite");
    find(calls.writeLine, "PDFSTREAM_WriteLine");
    find(calls.endWrite, "PDFSTREAM_EndWrite");
    find(calls.setAttributes, "PDFSTREAM_SetAttributes");
    find(calls.setTimeAttributes, "PDFSTREAM_SetTimeAttributes");
    if (HasEveryCall(calls))
        return true;
    // One missing export discards the others too, so the caller gets either a complete set or
    // none.
    calls = {};
    return false;
}

int BeginPdfListing(PdfListingContext& context, const char* title, const char* subject, const char* path)
{
    if (!HasEveryCall(context.writer))
        return 0;
    // The texts are checked and copied before the writer is touched, and initialize must succeed
    // before createNewDoc is tried. Any failure leads to the same reset, even one that comes
    // before initialize has been called.
    if (!path || !*path || !CopyText(context.path, sizeof context.path, path) ||
        !CopyText(context.subject, sizeof context.subject, subject) ||
        !CopyText(context.title, sizeof context.title, title) || context.writer.initialize() != 1 ||
        context.writer.createNewDoc() != 1) {
        ResetPdfWriter(context);
        return 0;
    }
    return 1;
}

int SetPdfLine(PdfListingContext& context, const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    // Tested before the copy, so a refused text leaves the previous line in place. The limit of 80
    // also leaves room for the terminator in the field.
    if (length > LISTING_LINE_CHARS)
        return 2;
    std::memcpy(context.line, text ? text : "", length);
    context.line[length] = '\0';
    return 0;
}

int EndPdfListing(PdfListingContext& context)
{
    if (!HasEveryCall(context.writer))
        return 0;
    const PdfWriterCalls& w = context.writer;
    // The chain stops at the first step that fails, and saveToFile stands last, so no file is
    // written unless the pages were ended and the title, subject and dates were set.
    const bool saved = w.endWrite() == 1 &&
                       w.setAttributes(LISTING_AUTHOR, LISTING_CREATOR, context.title, context.subject) == 1 &&
                       w.setTimeAttributes() == 1 && w.saveToFile(context.path) == 1;
    // Runs whether or not the save succeeded, because the document is no longer needed; the
    // outcome is already held in saved.
    ResetPdfWriter(context);
    return saved ? 1 : 0;
}

// The document is destroyed before the writer is released. The two pointers are tested one by one,
// so a context whose calls were never filled in can be passed as well.
void ResetPdfWriter(const PdfListingContext& context)
{
    if (context.writer.destroyNewDoc)
        context.writer.destroyNewDoc();
    if (context.writer.release)
        context.writer.release();
}

int PrintCuesListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request)
{
    return PrintPart(context, show, LISTING_CUES, request);
}

int PrintGroupsListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request)
{
    return PrintPart(context, show, LISTING_GROUPS, request);
}

int PrintEffectsListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request)
{
    return PrintPart(context, show, LISTING_EFFECTS, request);
}

int PrintSubPagesListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request)
{
    return PrintPart(context, show, LISTING_SUB_PAGES, request);
}

int PrintPatchListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request)
{
    return PrintPart(context, show, LISTING_PATCH, request);
}

int PrintSetupListing(PdfListingContext& context, const ShowObject& show, const ShowListingRequest& request)
{
    return PrintPart(context, show, LISTING_SETUP, request);
}

// Does not go through PrintPart, since the stamp must precede the lines and share their time: the
// clock is read once, so "Last access" and the title line show the same moment. The stamp remains
// in the show even when the printing fails.
int PrintInfoListing(PdfListingContext& context, ShowObject& show, const ShowListingRequest& request)
{
    const SystemTime now = context.now ? context.now() : LocalSystemTimeNow();
    StampListingTimes(show, now);
    return PrintListing(context, show, LISTING_INFO, request, now);
}

// The show is taken as non-const solely for the information part, which stamps it; the other parts
// just read it. An unknown part returns 0 before the writer is touched.
int PrintShowListing(PdfListingContext& context, ShowObject& show, int part, const ShowListingRequest& request)
{
    switch (part) {
    case LISTING_CUES:
        return PrintCuesListing(context, show, request);
    case LISTING_GROUPS:
        return PrintGroupsListing(context, show, request);
    case LISTING_EFFECTS:
        return PrintEffectsListing(context, show, request);
    case LISTING_SUB_PAGES:
        return PrintSubPagesListing(context, show, request);
    case LISTING_PATCH:
        return PrintPatchListing(context, show, request);
    case LISTING_SETUP:
        return PrintSetupListing(context, show, request);
    case LISTING_INFO:
        return PrintInfoListing(context, show, request);
    default:
        return 0;
    }
}
