// brevantor_idtable: reads a pack's id table (*.ids) and writes the header of named constants and the
// source holding the templates, bitmaps and icons of the four size classes. It refuses a table whose
// names or numbers clash (see README.md beside it), so a clash fails the build.
//
//   brevantor_idtable <table.ids> <out-header> <out-source> <header include path>
//   brevantor_idtable --check <table.ids>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a text table into two generated C++ files, a header of constants and a source of static
// template arrays. Parser reads line by line into a Table: an unindented line sets a table-wide
// value or starts a dialog or picture, an indented one adds a control to the latest dialog. Names
// and borrowed control sets must be defined above their use, because they are looked up while
// reading; clashes between numbers are looked for only after the last line. A refused table
// travels as a Failure to main, which writes output only once both texts are complete in memory.
constexpr int kClasses = 4;

struct Failure {
    std::string message;
};

// A number that may differ by size class: "7" or "{24 24 24 26}".
struct PerClass {
    int32_t v[kClasses] = {0, 0, 0, 0};
    // Set from the values, not from the notation: {7 7 7 7} leaves it false and gets a plain
    // constant in the header, like a bare 7.
    bool varies = false;
    int32_t operator[](int c) const { return v[c]; }
};

struct Control {
    int line = 0;
    // The enumerator of ui::ControlKind as it is spelled in the generated source, not the word
    // from the table: "defbutton" is stored as "DefPushButton".
    std::string kind;
    std::string name;  // empty for -1
    int32_t id = -1;
    PerClass x, y, cx, cy;
    uint32_t style = 0;
    // Absence and an empty text stay distinct: no text is written as nullptr, a quoted empty text
    // as an empty literal.
    std::optional<std::string> text;
    PerClass image;  // bitmap of a picture, 0 for none
};

struct Dialog {
    int line = 0;
    std::string name;
    PerClass id;
    int entry = -1;
    uint32_t style = 0;
    PerClass cx, cy;
    std::optional<std::string> caption;
    std::string face;
    PerClass points;
    std::optional<std::string> windowClass;
    std::vector<Control> controls;
    std::string controlsOf;  // shares the controls of this dialog
};

struct Picture {
    int line = 0;
    std::string name;
    PerClass id;
    int entry = -1;
    int width = 0, height = 0, bpp = 0;
};

struct Table {
    std::string nameSpace;
    std::string function;
    std::string face = "Microsoft Sans Serif";
    PerClass points;
    // Grows while the table is read: "define" lines add to the built-in words, so a new word can
    // be used only below its line.
    std::map<std::string, uint32_t> styleWords;
    std::vector<Dialog> dialogs;
    std::vector<Picture> bitmaps, icons;
    std::map<int32_t, std::string> shared;  // numbers that two kinds share by design, with the reason
    // Every name with its value (per class) and kind, in order of definition.
    struct Name {
        std::string kind;
        PerClass value;
        int line;
    };
    std::map<std::string, Name> names;
    std::vector<std::string> order;
};

// The right-hand side is pasted after "ui::ControlKind::" in the generated source, so each must be
// an enumerator there or the output will not compile.
const std::map<std::string, std::string> kControlKinds = {
    {"button", "PushButton"},
    {"defbutton", "DefPushButton"},
    {"check", "CheckBox"},
    {"radio", "RadioButton"},
    {"group", "GroupBox"},
    {"text", "Text"},
    {"picture", "Picture"},
    {"edit", "Edit"},
    {"listbox", "ListBox"},
    {"combo", "ComboBox"},
    {"slider", "Slider"},
    {"progress", "Progress"},
    {"spin", "Spin"},
    {"report", "ReportList"},
    {"placeholder", "Placeholder"},
};

// The style bits of ui/DialogTemplate.h by their word in the tables.
std::map<std::string, uint32_t> BaseStyleWords()
{
    // These numbers end up as bare hex in the generated source, so a bit that changes in
    // ui/DialogTemplate.h must change here too, with nothing in this tool to notice a difference.
    // "none" is there because the style field of a control is positional and an empty word is
    // refused.
    return {{"visible", 0x0001},  {"child", 0x0002},         {"popup", 0x0004},         {"caption", 0x0008},
            {"sysmenu", 0x0010},  {"center", 0x0020},        {"modalframe", 0x0040},    {"hidden", 0x0080},
            {"disabled", 0x0100}, {"align-left", 0x0200},    {"align-center", 0x0400},  {"align-right", 0x0800},
            {"readonly", 0x1000}, {"multiline", 0x2000},     {"border", 0x4000},        {"vertical", 0x8000},
            {"noclose", 0x10000}, {"minimizebox", 0x400000}, {"maximizebox", 0x800000}, {"none", 0}};
}

// Names every table may use without defining them: the commands of ui/WindowMessages.h.
const std::map<std::string, int32_t> kPredefined = {{"IDOK", 1}, {"IDCANCEL", 2}, {"IDYES", 6}, {"IDNO", 7}};

std::string KindPrefix(const std::string& kind)
{
    if (kind == "dialog")
        return "IDD_";
    if (kind == "control")
        return "IDC_";
    if (kind == "bitmap")
        return "IDB_";
    return "IDI_";
}

class Parser {
public:
    explicit Parser(std::string path) : m_path(std::move(path)) { m_table.styleWords = BaseStyleWords(); }

    Table Parse()
    {
        std::ifstream in(m_path);
        if (!in)
            throw Failure{"cannot read " + m_path};
        std::string raw;
        while (std::getline(in, raw)) {
            ++m_line;
            bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
            std::vector<std::string> tokens = Tokenize(raw);
            if (tokens.empty())
                continue;
            if (indented)
                ParseControl(tokens);
            else
                ParseTopLevel(tokens);
        }
        // Clashes and sharing can only be judged on the whole table, for a "shared" line may stand
        // above or below the numbers it names.
        Finish();
        return m_table;
    }

private:
    [[noreturn]] void Fail(const std::string& what, int line = 0) const
    {
        throw Failure{m_path + ":" + std::to_string(line ? line : m_line) + ": " + what};
    }

    std::vector<std::string> Tokenize(const std::string& raw) const
    {
        std::vector<std::string> tokens;
        std::size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            // Only a '#' at the start of a token opens a comment; inside a token, for instance in
            // a quoted text, it is an ordinary character.
            if (c == '#')
                break;
            std::string token;
            // A token runs to the next blank outside quotes and braces.
            bool quoted = false;
            // Lets caption="Two words" and {24 24 24 26} stay single tokens, since blanks inside
            // quotes or braces do not end one. Braces within quotes are not counted.
            int braces = 0;
            while (i < raw.size()) {
                char d = raw[i];
                if (!quoted && braces == 0 && (d == ' ' || d == '\t' || d == '\r'))
                    break;
                if (d == '"')
                    quoted = !quoted;
                else if (!quoted && d == '{')
                    ++braces;
                else if (!quoted && d == '}')
                    --braces;
                else if (quoted && d == '\\' && i + 1 < raw.size()) {
                    // The backslash and the character after it are copied unchanged. An escaped
                    // quote thus does not close the text, and the escape reaches the generated C++
                    // literal as it was written, where the compiler resolves it.
                    token += d;
                    token += raw[++i];
                    ++i;
                    continue;
                }
                token += d;
                ++i;
            }
            if (quoted)
                Fail("unterminated text");
            if (braces != 0)
                Fail("unbalanced braces");
            tokens.push_back(token);
        }
        return tokens;
    }

    static bool IsQuoted(const std::string& t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }

    std::string Text(const std::string& t) const
    {
        if (!IsQuoted(t))
            Fail("expected a quoted text, found '" + t + "'");
        return t.substr(1, t.size() - 2);
    }

    int32_t Number(const std::string& t) const
    {
        // stoll reports a non-number or an overflow of long long by exceptions derived from
        // std::exception, and the range test below joins them, so every bad number ends in the
        // same message.
        try {
            std::size_t used = 0;
            // Base 0 follows C notation: 0x10 is 16 and 010 is 8, so a padding zero changes the
            // value.
            long long v = std::stoll(t, &used, 0);
            // A number must fill the token: for "12px" stoll stops after 2 of 4 characters, and
            // the token is refused instead of read as 12.
            if (used != t.size() || v < INT32_MIN || v > INT32_MAX)
                throw std::invalid_argument(t);
            return int32_t(v);
        } catch (const std::exception&) {
            Fail("expected a number, found '" + t + "'");
        }
    }

    PerClass Numbers(const std::string& t) const
    {
        PerClass p;
        if (!t.empty() && t.front() == '{') {
            if (t.back() != '}')
                Fail("bad class values '" + t + "'");
            std::istringstream in(t.substr(1, t.size() - 2));
            std::string part;
            int n = 0;
            while (in >> part) {
                if (n == kClasses)
                    Fail("more than four class values in '" + t + "'");
                p.v[n++] = Number(part);
            }
            if (n != kClasses)
                Fail("four class values needed in '" + t + "'");
            for (int c = 1; c < kClasses; ++c)
                p.varies |= p.v[c] != p.v[0];
            return p;
        }
        int32_t v = Number(t);
        for (int c = 0; c < kClasses; ++c)
            p.v[c] = v;
        return p;
    }

    uint32_t Style(const std::string& t) const
    {
        uint32_t bits = 0;
        std::size_t start = 0;
        // Running on at start == size makes a trailing bar yield an empty word, which the lookup
        // refuses. "popup|caption" takes two rounds: 0x4, then 0x8, giving 0xC.
        while (start <= t.size()) {
            std::size_t bar = t.find('|', start);
            std::string word = t.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            auto it = m_table.styleWords.find(word);
            if (it == m_table.styleWords.end())
                Fail("unknown style word '" + word + "'");
            bits |= it->second;
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        return bits;
    }

    // "NAME=value" defines a name; "NAME" refers to one already defined (or IDOK, IDCANCEL...).
    PerClass Name(const std::string& token, const std::string& kind, std::string& name)
    {
        std::size_t eq = token.find('=');
        name = token.substr(0, eq);
        if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
            Fail("bad name '" + name + "'");
        if (eq == std::string::npos) {
            // The predefined commands are known to controls alone; a dialog or picture using one
            // falls through to the lookup and is reported as undefined. The number goes through
            // Numbers to fill all four classes.
            if (auto pre = kPredefined.find(name); pre != kPredefined.end() && kind == "control")
                return Numbers(std::to_string(pre->second));
            auto it = m_table.names.find(name);
            if (it == m_table.names.end())
                Fail("'" + name + "' is not defined (write " + name + "=<number> where it first appears)");
            if (it->second.kind != kind)
                Fail("'" + name + "' is a " + it->second.kind + " name, used here for a " + kind);
            return it->second.value;
        }
        if (kPredefined.count(name))
            Fail("'" + name + "' is predefined and cannot be given a number");
        // rfind from position 0 can match only at the very start, so this is a starts-with test.
        // The prefix keeps constants of different kinds apart in the one namespace they are
        // written to.
        if (name.rfind(KindPrefix(kind), 0) != 0)
            Fail("a " + kind + " name starts with " + KindPrefix(kind) + ", not '" + name + "'");
        PerClass value = Numbers(token.substr(eq + 1));
        auto it = m_table.names.find(name);
        if (it != m_table.names.end()) {
            // The same name again: allowed only for the same thing (a control reused in another dialog).
            bool same = it->second.kind == kind;
            // Compared class by class, so 5 and {5 5 5 5} count as the same definition while {5 5
            // 5 6} does not.
            for (int c = 0; c < kClasses; ++c)
                same &= it->second.value[c] == value[c];
            if (!same)
                Fail("'" + name + "' is defined twice with different numbers (first at line " +
                     std::to_string(it->second.line) + ")");
            return value;
        }
        m_table.names[name] = {kind, value, m_line};
        // Reached once per name, since a repeated definition returned above; this is what gives a
        // control used in several dialogs a single constant.
        m_table.order.push_back(name);
        return value;
    }

    // key=value options after the positional fields.
    std::map<std::string, std::string> Options(const std::vector<std::string>& tokens, std::size_t from) const
    {
        // The map hands the options out sorted by key, not in table order, so no option may depend
        // on another having been handled before it.
        std::map<std::string, std::string> options;
        for (std::size_t i = from; i < tokens.size(); ++i) {
            std::size_t eq = tokens[i].find('=');
            if (eq == std::string::npos || IsQuoted(tokens[i]))
                Fail("expected key=value, found '" + tokens[i] + "'");
            if (!options.emplace(tokens[i].substr(0, eq), tokens[i].substr(eq + 1)).second)
                Fail("'" + tokens[i].substr(0, eq) + "' given twice");
        }
        return options;
    }

    void ParseTopLevel(const std::vector<std::string>& t)
    {
        const std::string& word = t[0];
        if (word == "namespace" && t.size() == 2) {
            m_table.nameSpace = t[1];
        } else if (word == "function" && t.size() == 2) {
            m_table.function = t[1];
        } else if (word == "font" && t.size() == 3) {
            m_table.face = Text(t[1]);
            m_table.points = Numbers(t[2]);
        } else if (word == "define" && t.size() == 4 && t[2] == "=") {
            if (m_table.styleWords.count(t[1]))
                Fail("style word '" + t[1] + "' defined twice");
            m_table.styleWords[t[1]] = Style(t[3]);
        } else if (word == "shared" && t.size() >= 3) {
            std::string reason = Text(t.back());
            if (reason.empty())
                Fail("a shared number needs its reason");
            for (std::size_t i = 1; i + 1 < t.size(); ++i)
                m_table.shared[Number(t[i])] = reason;
        } else if (word == "dialog" && t.size() >= 2) {
            ParseDialog(t);
        } else if ((word == "bitmap" || word == "icon") && t.size() >= 2) {
            ParsePicture(t);
        } else {
            Fail("cannot read this line (starts with '" + word + "')");
        }
    }

    void ParseDialog(const std::vector<std::string>& t)
    {
        Dialog d;
        d.line = m_line;
        d.id = Name(t[1], "dialog", d.name);
        if (t[1].find('=') == std::string::npos)
            Fail("dialog '" + d.name + "' defined twice");
        // Copies the font in force now, so a later "font" line changes only the dialogs below it.
        // The options that follow may override either value.
        d.face = m_table.face;
        d.points = m_table.points;
        bool sized = false;
        for (auto& [key, value] : Options(t, 2)) {
            if (key == "entry")
                d.entry = Number(value);
            else if (key == "style")
                d.style = Style(value);
            else if (key == "size") {
                // Each half may be a class list of its own, as in size={120 130 140 150},40; lists
                // hold blanks, not commas, so the first comma is the separator.
                std::size_t comma = value.find(',');
                if (comma == std::string::npos)
                    Fail("size=<cx>,<cy>");
                d.cx = Numbers(value.substr(0, comma));
                d.cy = Numbers(value.substr(comma + 1));
                sized = true;
            } else if (key == "caption")
                d.caption = Text(value);
            else if (key == "font")
                d.face = Text(value);
            else if (key == "points")
                d.points = Numbers(value);
            else if (key == "class")
                d.windowClass = Text(value);
            else if (key == "controls") {
                d.controlsOf = value;
                bool found = false;
                // Only a dialog above that does not itself borrow qualifies. Sharing therefore
                // never goes deeper than one step, which is all that WriteSource follows when it
                // looks up the owner.
                for (const Dialog& other : m_table.dialogs)
                    found |= other.name == value && other.controlsOf.empty();
                if (!found)
                    Fail("controls=" + value + ": no dialog with controls of its own by that name above");
            } else
                Fail("unknown dialog option '" + key + "'");
        }
        if (!sized)
            Fail("dialog '" + d.name + "' needs size=<cx>,<cy>");
        m_table.dialogs.push_back(d);
    }

    void ParseControl(const std::vector<std::string>& t)
    {
        if (m_table.dialogs.empty())
            Fail("a control line (indented) before any dialog");
        Dialog& d = m_table.dialogs.back();
        if (!d.controlsOf.empty())
            Fail("dialog '" + d.name + "' shares the controls of " + d.controlsOf + " and has none of its own");
        auto kind = kControlKinds.find(t[0]);
        if (kind == kControlKinds.end())
            Fail("unknown control kind '" + t[0] + "'");
        if (t.size() < 7)
            Fail("a control is: <kind> <name|-> <x> <y> <cx> <cy> <style> [\"text\"] [image=<IDB_name>]");
        Control c;
        c.line = m_line;
        c.kind = kind->second;
        if (t[1] != "-") {
            PerClass id = Name(t[1], "control", c.name);
            // Only one number is kept for a control, so a value that differs by class is refused
            // here instead of being cut down to that of class 0.
            if (id.varies)
                Fail("a control id is the same in every class");
            c.id = id[0];
        }
        c.x = Numbers(t[2]);
        c.y = Numbers(t[3]);
        c.cx = Numbers(t[4]);
        c.cy = Numbers(t[5]);
        c.style = Style(t[6]);
        std::size_t next = 7;
        if (next < t.size() && IsQuoted(t[next]))
            c.text = Text(t[next++]);
        for (auto& [key, value] : Options(t, next)) {
            if (key != "image")
                Fail("unknown control option '" + key + "'");
            std::string name;
            c.image = Name(value, "bitmap", name);
        }
        d.controls.push_back(c);
    }

    void ParsePicture(const std::vector<std::string>& t)
    {
        Picture p;
        p.line = m_line;
        p.id = Name(t[1], t[0], p.name);
        if (t[1].find('=') == std::string::npos)
            Fail(t[0] + " '" + p.name + "' defined twice");
        for (auto& [key, value] : Options(t, 2)) {
            if (key == "entry")
                p.entry = Number(value);
            else if (key == "size") {
                std::size_t x = value.find('x');
                std::size_t at = value.find('@');
                // size=16x16@24 has the x at 2 and the @ at 5, so the height is the two characters
                // from 3 on. An '@' before the 'x' would make that length wrap around, hence the
                // order test.
                if (x == std::string::npos || at == std::string::npos || at < x)
                    Fail("size=<width>x<height>@<bits per pixel>");
                p.width = Number(value.substr(0, x));
                p.height = Number(value.substr(x + 1, at - x - 1));
                p.bpp = Number(value.substr(at + 1));
            } else
                Fail("unknown " + t[0] + " option '" + key + "'");
        }
        (t[0] == "bitmap" ? m_table.bitmaps : m_table.icons).push_back(p);
    }

    // Whole-table checks: numbers unique within a kind, no number in two kinds unless declared shared,
    // entries unique, controls unique within a dialog.
    void Finish()
    {
        if (m_table.nameSpace.empty() || m_table.function.empty())
            Fail("the table needs 'namespace <name>' and 'function <name>'", 1);
        std::map<int32_t, std::map<std::string, std::string>> kindsOf;  // number -> kind -> first name
        // Records the number under its kind and refuses a second name of that kind for it.
        // Controls are exempt, since different dialogs may number their own controls alike; within
        // one dialog the set of ids below takes care of it.
        auto note = [&](int32_t number, const std::string& kind, const std::string& name, int line) {
            auto& kinds = kindsOf[number];
            auto [it, added] = kinds.emplace(kind, name);
            if (!added && kind != "control" && it->second != name)
                Fail(kind + " number " + std::to_string(number) + " is both " + it->second + " and " + name, line);
        };
        for (const Dialog& d : m_table.dialogs) {
            // Noting every class catches partial overlaps: a dialog with {10 11 12 13} clashes
            // with another numbered 12.
            for (int c = 0; c < kClasses; ++c)
                note(d.id[c], "dialog", d.name, d.line);
            std::set<int32_t> ids;
            for (const Control& c : d.controls) {
                if (c.id == -1)
                    continue;
                // Predefined commands are in this check too, so IDOK twice in one dialog, or
                // another control numbered 1 beside it, is refused.
                if (!ids.insert(c.id).second)
                    Fail("control " + std::to_string(c.id) + " twice in dialog " + d.name, c.line);
                // IDOK and its kin are left out of the table-wide count; otherwise a dialog
                // numbered 1 would clash with an OK button.
                if (!kPredefined.count(c.name))
                    note(c.id, "control", c.name, c.line);
            }
        }
        for (const Picture& p : m_table.bitmaps)
            for (int c = 0; c < kClasses; ++c)
                note(p.id[c], "bitmap", p.name, p.line);
        for (const Picture& p : m_table.icons)
            for (int c = 0; c < kClasses; ++c)
                note(p.id[c], "icon", p.name, p.line);
        for (const auto& [number, kinds] : kindsOf) {
            if (kinds.size() < 2 || m_table.shared.count(number))
                continue;
            std::string list;
            for (const auto& [kind, name] : kinds)
                list += (list.empty() ? "" : " and ") + name + " (" + kind + ")";
            // The kinds come out of the map alphabetically, and the error points at the line of
            // the first of them, for instance the bitmap's when a bitmap and an icon share a
            // number.
            Fail("number " + std::to_string(number) + " is shared by " + list +
                     "; name it once, or list it on a 'shared' line with the reason",
                 m_table.names.count(kinds.begin()->second) ? m_table.names[kinds.begin()->second].line : 1);
        }
        // Keeps the "shared" lines true: once the second user of a number is gone, its line is
        // refused. Indexing adds an empty record for a number nobody uses, which has no kinds and
        // fails as well.
        for (const auto& [number, reason] : m_table.shared)
            if (kindsOf[number].size() < 2)
                Fail("number " + std::to_string(number) + " is listed as shared but only one kind uses it", 1);
        auto uniqueEntries = [&](const char* what, auto& rows) {
            std::set<int> entries;
            for (const auto& r : rows)
                if (r.entry >= 0 && !entries.insert(r.entry).second)
                    Fail(std::string(what) + " entry " + std::to_string(r.entry) + " twice", r.line);
        };
        uniqueEntries("dialog", m_table.dialogs);
        uniqueEntries("bitmap", m_table.bitmaps);
        uniqueEntries("icon", m_table.icons);
    }

    std::string m_path;
    int m_line = 0;
    Table m_table;
};

std::string CString(const std::optional<std::string>& s)
{
    return s ? "\"" + *s + "\"" : std::string("nullptr");
}

std::string Hex(uint32_t v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

// Renders the controls as they look in one size class. WriteSource also compares these texts to
// see whether classes differ, so anything that may vary by class has to appear in a row.
std::string ControlRows(const Dialog& d, int c)
{
    std::string rows;
    for (const Control& k : d.controls) {
        std::string id = k.id == -1 ? "-1" : k.name.empty() ? std::to_string(k.id) : k.name;
        if (kPredefined.count(k.name))
            id = "ui::" + k.name;
        rows += "    {ui::ControlKind::" + k.kind + ", " + id + ", " + std::to_string(k.x[c]) + ", " +
                std::to_string(k.y[c]) + ", " + std::to_string(k.cx[c]) + ", " + std::to_string(k.cy[c]) + ", " +
                Hex(k.style) + ", " + CString(k.text) + ", " + std::to_string(k.image[c]) + "},\n";
    }
    return rows;
}

std::string BaseName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string Identifier(const std::string& name)
{
    return "k" + name;
}

void WriteHeader(const Table& t, std::ostream& out, const std::string& tablePath)
{
    out << "#pragma once\n// Generated from " << BaseName(tablePath)
        << " by brevantor_idtable: edit the table, not this file.\n"
        << "#include \"ui/IdTable.h\"\n\n#include <cstdint>\n\nnamespace " << t.nameSpace << " {\n";
    const char* titles[][2] = {
        {"dialog", "Dialog templates"}, {"control", "Controls"}, {"bitmap", "Bitmaps"}, {"icon", "Icons"}};
    for (auto& [kind, title] : titles) {
        out << "\n// " << title << "\n";
        // Goes by definition order and picks out one kind per round. IDOK and the other predefined
        // commands were never entered in order, so the header does not declare them a second time.
        for (const std::string& name : t.order) {
            const Table::Name& n = t.names.at(name);
            if (n.kind != kind)
                continue;
            // IDB_LOGO={10 11 12 13} becomes an array to be indexed by size class, whereas
            // IDD_ASK=100 becomes a single constant; giving a name class values therefore changes
            // how code has to use it.
            if (n.value.varies)
                out << "inline constexpr int32_t " << name << "[ui::kSizeClasses] = {" << n.value[0] << ", "
                    << n.value[1] << ", " << n.value[2] << ", " << n.value[3] << "};\n";
            else
                out << "inline constexpr int32_t " << name << " = " << n.value[0] << ";\n";
        }
    }
    out << "\n// Table entries\n";
    for (const Dialog& d : t.dialogs)
        if (d.entry >= 0)
            out << "inline constexpr int " << d.name << "_ENTRY = " << d.entry << ";\n";
    for (const auto* list : {&t.bitmaps, &t.icons})
        for (const Picture& p : *list)
            if (p.entry >= 0)
                out << "inline constexpr int " << p.name << "_ENTRY = " << p.entry << ";\n";
    out << "\n// The templates of the four classes, the bitmaps and the icons of this table.\nconst ui::IdTable& "
        << t.function << "();\n\n}  // namespace " << t.nameSpace << "\n";
}

void WriteSource(const Table& t, std::ostream& out, const std::string& tablePath, const std::string& include)
{
    out << "// Generated from " << BaseName(tablePath)
        << " by brevantor_idtable: edit the table, not this file.\n#include \"" << include
        << "\"\n\n#include \"ui/WindowMessages.h\"\n\nnamespace " << t.nameSpace << " {\n\nnamespace {\n\n";
    // Control arrays: one per dialog with controls of its own, or one per class where a class differs.
    std::map<std::string, std::string> arrays[kClasses];  // dialog -> array name per class
    for (const Dialog& d : t.dialogs) {
        // An array without elements is not allowed in C++, so a dialog without controls gets none
        // and its template row says nullptr and 0.
        if (d.controls.empty())
            continue;
        std::string rows0 = ControlRows(d, 0);
        bool varies = false;
        // Whether classes differ is decided on the finished rows, so a difference in any position,
        // size or bitmap counts. If IDD_ASK has one picture of width {24 24 24 26}, all four
        // arrays kIDD_ASKControls0 to kIDD_ASKControls3 are written.
        for (int c = 1; c < kClasses; ++c)
            varies |= ControlRows(d, c) != rows0;
        for (int c = 0; c < (varies ? kClasses : 1); ++c) {
            std::string name = Identifier(d.name) + "Controls" + (varies ? std::to_string(c) : "");
            out << "const ui::ControlTemplate " << name << "[] = {\n" << ControlRows(d, c) << "};\n";
            for (int k = 0; k < kClasses; ++k)
                if (varies ? k == c : true)
                    arrays[k][d.name] = name;
        }
    }
    out << "\nconst ui::IdTableDialog kDialogs[] = {\n";
    for (const Dialog& d : t.dialogs) {
        const std::string& owner = d.controlsOf.empty() ? d.name : d.controlsOf;
        std::size_t count = 0;
        // A borrowing dialog has no controls itself, so both the count and the array must come
        // from the owner; taking one from each would not match.
        for (const Dialog& o : t.dialogs)
            if (o.name == owner)
                count = o.controls.size();
        out << "    {\"" << d.name << "\", " << d.entry << ", {\n";
        for (int c = 0; c < kClasses; ++c) {
            auto it = arrays[c].find(owner);
            out << "        {" << d.id[c] << ", " << CString(d.caption) << ", \"" << d.face << "\", " << d.points[c]
                << ", " << d.cx[c] << ", " << d.cy[c] << ", " << Hex(d.style) << ", " << CString(d.windowClass) << ", "
                << (it == arrays[c].end() ? "nullptr" : it->second) << ", " << count << "},\n";
        }
        out << "    }},\n";
    }
    // One filler row keeps the array from being empty, which C++ does not allow. The span in the
    // accessor takes its length from the real list, so with 0 dialogs the filler is not seen.
    if (t.dialogs.empty())
        out << "    {nullptr, -1, {}},\n";  // a table of pictures only
    out << "};\n";
    auto pictures = [&](const char* array, const std::vector<Picture>& list) {
        out << "\nconst ui::IdTablePicture " << array << "[] = {\n";
        for (const Picture& p : list)
            out << "    {\"" << p.name << "\", " << p.entry << ", {" << p.id[0] << ", " << p.id[1] << ", " << p.id[2]
                << ", " << p.id[3] << "}, " << p.width << ", " << p.height << ", " << p.bpp << "},\n";
        if (list.empty())
            out << "    {nullptr, -1, {0, 0, 0, 0}, 0, 0, 0},\n";
        out << "};\n";
    };
    pictures("kBitmaps", t.bitmaps);
    pictures("kIcons", t.icons);
    // The generated static holds only spans onto the arrays written above, which live as long as
    // the program, so the reference handed out stays valid throughout.
    out << "\n}  // namespace\n\nconst ui::IdTable& " << t.function << "()\n{\n    static const ui::IdTable table{"
        << "std::span(kDialogs, " << t.dialogs.size() << "), std::span(kBitmaps, " << t.bitmaps.size()
        << "), std::span(kIcons, " << t.icons.size() << ")};\n    return table;\n}\n\n}  // namespace " << t.nameSpace
        << "\n";
}

// Writes only when the text changed, so that an unchanged table rebuilds nothing.
void WriteIfChanged(const std::string& path, const std::string& text)
{
    // Read in binary as it is written, so the comparison is byte for byte. A missing file simply
    // fails to open and is then created.
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::stringstream current;
        current << old.rdbuf();
        if (current.str() == text)
            return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw Failure{"cannot write " + path};
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "--check") {
            Parser(argv[2]).Parse();
            return 0;
        }
        if (argc != 5) {
            std::fprintf(stderr, "usage: brevantor_idtable <table.ids> <header> <source> <header include path>\n"
                                 "       brevantor_idtable --check <table.ids>\n");
            return 2;
        }
        // A refused table throws here, before either output is touched, so the header and source
        // of the last sound table stay as they were.
        Table table = Parser(argv[1]).Parse();
        std::ostringstream header, source;
        WriteHeader(table, header, argv[1]);
        WriteSource(table, source, argv[1], argv[4]);
        WriteIfChanged(argv[2], header.str());
        WriteIfChanged(argv[3], source.str());
        return 0;
    } catch (const Failure& f) {
        std::fprintf(stderr, "error: %s\n", f.message.c_str());
        return 1;
    }
}
