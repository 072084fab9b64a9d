// Cuelens as the user runs it, under Xvfb: started on files these tests write, driven by xdotool,
// read back through its test-mode lines (rows, levels, boxes, messages, places) and a screenshot.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/PlatformTestSupport.h"
#include "platform/testsupport/ShellOutput.h"

namespace {

using Clock = std::chrono::steady_clock;

// Makes one shell word of any text: inside single quotes only the quote itself needs care, so it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Shell(const std::string& command)
{
    return platform::testing::ShellOutput(command);
}

// A control's rectangle on the screen, as a place line gives it; all zeros when no such line was
// found.
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

// The program with its standard error in a log; ended (TERM, then KILL) when the fixture ends.
class CuelensProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        // Skipping leaves SetUp before the folder is named, but TearDown still runs, which is why
        // it checks for an empty folder.
        if (!display || !*display || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool and a display are needed";
        // The process id keeps test runs that go on at the same time out of each other's files.
        folder = platform::test::ScratchFolder() + "/cuelens-" + std::to_string(getpid());
        Shell("mkdir -p " + Quoted(folder));
        ::setenv("BREVANTOR_TEST_MODE", "1", 1);
    }
    void TearDown() override
    {
        // The program is ended before its folder, with the log it writes to, is removed.
        Stop();
        if (!folder.empty())
            Shell("rm -rf " + Quoted(folder));
    }

    std::string Write(const std::string& name, const std::string& body)
    {
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the program starts. Binary mode keeps the bytes as given, which the size tests
        // need.
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }

    // Forks and runs the program with these arguments. The child inherits the test-mode variable
    // set in SetUp. One program runs at a time: Stop must come before a second Start, since pid
    // holds a single child.
    void Start(const std::vector<std::string>& args)
    {
        logPath = folder + "/cuelens.log";
        // Taken before the fork, so that the measured time includes the whole start.
        started = Clock::now();
        pid = fork();
        if (pid == 0) {
            // Truncating means that a second start in the same test begins with an empty log.
            const int fd = open(logPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
            dup2(fd, 2);
            std::vector<char*> argv;
            static std::string program = CUELENS_PROGRAM;
            argv.push_back(program.data());
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv needs the list of arguments to end with a null pointer.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit leaves the child without running the test
            // program's own exit handlers.
            _exit(127);
        }
    }
    // Asks with TERM and waits up to 250 times 20 ms, 5 seconds, before KILL. Does nothing if no
    // child is running, so TearDown may call it after a test has already done so.
    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 250 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            usleep(20000);
        // If the loop has already collected the child, this call gives -1 rather than 0, and no
        // signal goes to a process id that is no longer ours.
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    // Reads the whole log afresh on each call; before the program has created it, the text is
    // empty.
    std::string Log() const
    {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines that begin with the prefix, in the order written and without the prefix, so back()
    // is the latest one.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line.substr(prefix.size()));
        return lines;
    }
    // Waits for the count-th line beginning with prefix (seconds at most) and gives its rest.
    bool WaitLines(const std::string& prefix, std::size_t count = 1, int ms = 20000) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Lines(prefix).size() < count) {
            if (Clock::now() > end)
                return false;
            usleep(20000);
        }
        return true;
    }
    // With ms at 0 this is just a look at the log, as the retry loops use it.
    bool WaitText(const std::string& text, int ms = 20000) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Log().find(text) == std::string::npos) {
            if (Clock::now() > end)
                return false;
            usleep(20000);
        }
        return true;
    }
    // Wait for the "places:" line first: without a place line the result is all zeros, and a click
    // would go to the corner of the screen.
    Place PlaceOf(const std::string& name) const
    {
        Place p;
        const std::vector<std::string> places = Lines("place:" + name + ":");
        if (!places.empty())
            std::sscanf(places.back().c_str(), "%d,%d,%d,%d", &p.x, &p.y, &p.width, &p.height);
        return p;
    }
    void Click(const Place& p) const
    {
        Shell("xdotool mousemove --sync " + std::to_string(p.CentreX()) + " " + std::to_string(p.CentreY()) +
              " click 1");
    }
    // Pixels from the list's top edge to a point in its first row, below the headings, and from
    // row to row: row 1 is clicked at 33 + 19 = 52.
    static constexpr int kFirstRowOffset = 33, kRowHeight = 19;
    // A click on a row of the object list (its focus and that row's selection).
    void ClickRow(int row) const
    {
        const Place list = PlaceOf("objects");
        Shell("xdotool mousemove --sync " + std::to_string(list.x + 40) + " " +
              std::to_string(list.y + kFirstRowOffset + kRowHeight * row) + " click 1");
    }
    // The last control that took the focus, by its place name.
    std::string Focused() const
    {
        const std::vector<std::string> focus = Lines("cuelens:focus:");
        return focus.empty() ? std::string() : focus.back();
    }
    // Moves a combo on by one item at a time until line shows: a click on a row of the object list,
    // Shift+Tab until the program tells the combo has the focus, then Down (a reload or refresh
    // gives the focus back to the list, so each step finds the combo again).
    void Choose(const std::string& combo, int row, const std::string& line) const
    {
        // Up to eight steps. A combo moves one item per step, so the last item of a short one is
        // reached through those before it, and each of these has its effect on the view.
        for (int step = 0; step < 8 && !WaitText(line, 0); ++step) {
            ClickRow(row);
            usleep(300000);
            // The list's own focus writes no line: the combo counts only once a Shift+Tab gave it.
            bool reached = false;
            for (int tab = 0; tab < 6 && !reached; ++tab) {
                // Counted before the key goes out, so that an older focus line is not taken for
                // the answer to this one.
                const std::size_t before = Lines("cuelens:focus:").size();
                Shell("xdotool key shift+Tab");
                const auto end = Clock::now() + std::chrono::milliseconds(1000);
                while (Lines("cuelens:focus:").size() == before && Clock::now() < end)
                    usleep(20000);
                reached = Lines("cuelens:focus:").size() > before && Focused() == combo;
            }
            // The next step starts over with a click on the list, from a known focus.
            if (!reached)
                continue;
            const std::size_t before = Lines("cuelens:" + combo + ":").size();
            Shell("xdotool key Down");
            // Waits for the combo's own report of the new position before the loop looks for the
            // wanted line.
            WaitLines("cuelens:" + combo + ":", before + 1, 3000);
            usleep(300000);
        }
    }

    // Ends the box of this text by Return on the window titled "Cuelens" that holds it.
    void AnswerBox() const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            // The pattern fits the bare caption. With a file's name in its title the main dialog
            // does not match; after a failed read it does, and the last window found is taken.
            const std::string id = Shell("xdotool search --onlyvisible --name '^Cuelens$' 2>/dev/null | tail -1");
            if (!id.empty()) {
                // The id is cut at the line end, which would otherwise split the shell command in
                // two.
                Shell("xdotool windowfocus --sync " + id.substr(0, id.find('\n')) + " key Return");
                return;
            }
            usleep(200000);
        }
    }

    std::string folder, logPath;
    // -1 while no child is running.
    pid_t pid = -1;
    Clock::time_point started;
};

// Two cues, the second with a part and levels in hexadecimal, one submaster on a page, and one
// patch entry: enough to fill each kind of list the tests look at.
const char* SHOW = "IDENT 3:0\nMANUFACTURER Kelmarin\nCONSOLE Brevantor\n"
                   "CUE 12\nUP 3\nDOWN 61.5\nCHAN 1/100 2/50\n"
                   "CUE 12.5\nCHAN 3/H80 4/HFF\nPART 2\nUP 2\nCHAN 7/100\n"
                   "$MASTPAGEITEM 2 5\nCHAN 9/100\n"
                   "PATCH 1 1 12 100\nENDDATA\n";

TEST_F(CuelensProgramTest, ListsTheFileOfTheCommandLineOnceTheDialogHasBeenUp)
{
    Start({Write("show.asc", SHOW)});
    ASSERT_TRUE(WaitLines("cuelens:rows:")) << Log();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    // The dialog waits 400 ms before it loads, so the rows cannot be there sooner.
    EXPECT_GE(waited, 400);
    EXPECT_EQ(Lines("cuelens:title:").back(), "show.asc  -  Cuelens");
    EXPECT_EQ(Lines("cuelens:rows:").back(), "2");
    const std::vector<std::string> rows = Lines("cuelens:row:");
    ASSERT_EQ(rows.size(), 2u);
    // Cells stand in heading order: UP 3 is Tin, and DOWN 61.5 seconds is Tout, shown as 1:01.5.
    EXPECT_EQ(rows[0], "12||3||1:01.5|||");
    EXPECT_EQ(rows[1], "12.5|||||||");
    // The backslash and n are two characters here, as the program escapes line breaks in its log.
    EXPECT_EQ(Lines("cuelens:levels:").back(), "1\\n100|2\\n50");
    EXPECT_EQ(Lines("cuelens:parts:").back(), "0");
    EXPECT_TRUE(Lines("box:").empty()) << Log();

    // The level list's dark grey, polled until it is painted.
    ASSERT_TRUE(WaitLines("places:"));
    const Place levels = PlaceOf("levels");
    bool grey = false;
    for (int i = 0; i < 50 && !grey; ++i) {
        // Reads one pixel 8 in from the list's lower right corner, away from the two items at its
        // top.
        const std::string pixel =
            Shell("import -window root -crop 1x1+" + std::to_string(levels.x + levels.width - 8) + "+" +
                  std::to_string(levels.y + levels.height - 8) + " -depth 8 txt:- 2>/dev/null | tail -1");
        grey = pixel.find("(64,64,64)") != std::string::npos;
        if (!grey)
            usleep(100000);
    }
    EXPECT_TRUE(grey);

    // The second cue: its part list and its own levels.
    for (int attempt = 0; attempt < 4 && !WaitText("cuelens:parts:1", 0); ++attempt) {
        // Clicked again if nothing came of it; a click that has worked ends the loop.
        ClickRow(1);
        WaitText("cuelens:parts:1", 3000);
    }
    ASSERT_TRUE(WaitText("cuelens:parts:1")) << Log();
    // Hexadecimal 80 is 128 of 255, shown as 50 percent; FF is 255, shown as 100. These are the
    // cue's own levels, not those of its part.
    EXPECT_EQ(Lines("cuelens:levels:").back(), "3\\n50|4\\n100");

    // Row 1 is clicked in each step, so the cue with the part remains the selected one.
    Choose("level", 1, "cuelens:level:1");
    ASSERT_TRUE(WaitText("cuelens:level:1")) << Log();
    // Changing the display moves to the marked part, whose channel 7 at 100 percent is 255 in dmx.
    ASSERT_TRUE(WaitText("cuelens:levels:7\\n255")) << Log();
}

TEST_F(CuelensProgramTest, ReloadsInCongoWithThePageFirst)
{
    Start({Write("congo.asc", SHOW)});
    ASSERT_TRUE(WaitLines("cuelens:rows:")) << Log();
    ASSERT_TRUE(WaitLines("places:"));
    Choose("dialect", 0, "cuelens:dialect:2");
    ASSERT_TRUE(WaitText("cuelens:dialect:2")) << Log();
    // One title line from the first load and at least one from a reload, as a change of dialect
    // reads the file again.
    ASSERT_TRUE(WaitLines("cuelens:title:", 2)) << Log();
    Choose("kind", 0, "cuelens:kind:2");
    // In this dialect MASTPAGEITEM 2 5 is page 2, submaster 5.
    ASSERT_TRUE(WaitText("cuelens:row:2 - 5|")) << Log();
}

TEST_F(CuelensProgramTest, RefusesAFileOfSixteenMillionBytes)
{
    std::string big = "IDENT 3:0\n";
    // Pads the valid first line to exactly 16000000 bytes, so it is the size and not the content
    // that is refused.
    big.resize(16000000, '!');
    Start({Write("big.asc", big)});
    ASSERT_TRUE(WaitText("box:error:Erreur de lecture de fichier.")) << Log();
    EXPECT_EQ(Lines("cuelens:title:").back(), "Cuelens");
    // A failed read returns before the view is refreshed, so no rows are ever reported.
    EXPECT_TRUE(Lines("cuelens:rows:").empty());
    AnswerBox();
}

TEST_F(CuelensProgramTest, ShowsWhatWasReadWithoutEnddata)
{
    Start({Write("cut.asc", "IDENT 3:0\nCUE 1\nCHAN 1/100\nCUE 2\n")});
    ASSERT_TRUE(WaitText("box:error:Erreur de traitement du fichier.")) << Log();
    // The rows are filled only after the modal box is gone; without an answer the next wait would
    // run out.
    AnswerBox();
    ASSERT_TRUE(WaitLines("cuelens:rows:")) << Log();
    EXPECT_EQ(Lines("cuelens:rows:").back(), "2");
    EXPECT_EQ(Lines("cuelens:message:").back(), "(000005)  0100 - E -  Data stream terminated without ENDDATA");
}

TEST_F(CuelensProgramTest, ListsTheMessagesOfAHostileFile)
{
    // Goes past several limits in one file: channel 5000, seventeen parts and six hundred channel
    // entries. The reader is expected to warn and go on.
    std::string text = "IDENT 3:0\nCUE 1\nCHAN 5000/50\n";
    for (int part = 1; part <= 17; ++part)
        text += "PART " + std::to_string(part) + "\n";
    for (int entry = 1; entry <= 600; ++entry)
        text += "CHAN " + std::to_string(entry) + "/50\n";
    Start({Write("hostile.asc", text + "ENDDATA\n")});
    ASSERT_TRUE(WaitLines("cuelens:rows:")) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("  0201 - W -  Channel out of range"), std::string::npos);
    EXPECT_NE(log.find("  0024 - W -  Too many parts"), std::string::npos);
    EXPECT_NE(log.find("  0011 - W -  Invalid field skipped"), std::string::npos);
    // Warnings alone do not count as a failed load, so no error box appears.
    EXPECT_TRUE(Lines("box:").empty()) << log;
}

TEST_F(CuelensProgramTest, GreysFileInfoUntilALoadAndThenCountsTheFile)
{
    // Without an argument nothing is loaded, which is the state in which File Info must be grey.
    Start({});
    ASSERT_TRUE(WaitLines("places:")) << Log();
    for (int attempt = 0; attempt < 4 && !WaitText("cuelens:menu:", 0); ++attempt) {
        Click(PlaceOf("menu"));
        WaitText("cuelens:menu:", 3000);
    }
    EXPECT_TRUE(WaitText("cuelens:menu:info-greyed")) << Log();
    // Closes the popup, which holds the program until it is dismissed.
    Shell("xdotool key Escape");
    Stop();

    std::string text = "IDENT 3:0\nCUE 1\nCHAN 1/100 2/100\nGROUP 1\nCHAN 2/100 3/50\n";
    const std::string tail = "ENDDATA\n";
    // A filler line is "!", 79 letters and a line break, 81 bytes. They are added while the end
    // line still fits within 1234567 bytes.
    while (text.size() + 81 + tail.size() <= 1234567)
        text += "!" + std::string(79, 'x') + "\n";
    // The head has 57 bytes and the tail 8; 15240 filler lines take 1234440, which leaves 62: "!",
    // 60 letters and the line break.
    text += "!" + std::string(1234567 - text.size() - tail.size() - 2, 'y') + "\n";
    text += tail;
    ASSERT_EQ(text.size(), 1234567u);
    Start({Write("info.asc", text)});
    ASSERT_TRUE(WaitLines("cuelens:rows:")) << Log();
    ASSERT_TRUE(WaitLines("places:")) << Log();
    for (int attempt = 0; attempt < 4 && !WaitText("cuelens:info:", 0); ++attempt) {
        Click(PlaceOf("menu"));
        WaitText("cuelens:menu:info-enabled", 3000);
        // Two steps down reach the second entry, File Info, and Return chooses it; the short pause
        // gives the popup time to take the keyboard.
        Shell("sleep 0.3; xdotool key --delay 100 Down Down Return");
        WaitText("cuelens:info:", 3000);
    }
    ASSERT_TRUE(WaitText("cuelens:info:1021=")) << Log();
    EXPECT_TRUE(WaitText("cuelens:info:1014=1'234'567  Bytes")) << Log();
    // Channels 1, 2 and 3 are used; channel 2, in both the cue and the group, counts once.
    EXPECT_TRUE(WaitText("cuelens:info:1018=3")) << Log();
    EXPECT_TRUE(WaitText("cuelens:info:1019=1")) << Log();
}

// The console's export of one show in each dialect, read in that dialect: no error, the show's
// three cues listed.
TEST_F(CuelensProgramTest, ReadsTheConsolesExportInEachDialect)
{
    // A separate program writes the three exports into the folder and prints "written" when done;
    // anything else ends the test here.
    ASSERT_EQ(Shell(std::string(ASCII_EXPORT_FIXTURE) + " " + Quoted(folder)), "written\n");
    const struct {
        const char* file;
        int dialect;
    } EXPORTS[] = {{"standard.asc", 0}, {"presto.asc", 1}, {"congo.asc", 2}};
    for (const auto& e : EXPORTS) {
        Start({folder + "/" + e.file});
        ASSERT_TRUE(WaitLines("cuelens:rows:")) << e.file << Log();
        if (e.dialect > 0) {
            ASSERT_TRUE(WaitLines("places:")) << e.file;
            Choose("dialect", 0, "cuelens:dialect:" + std::to_string(e.dialect));
            ASSERT_TRUE(WaitText("cuelens:dialect:" + std::to_string(e.dialect))) << e.file << Log();
            // One list from the first load and one more for each step down the combo: Congo, item
            // 2, passes through Presto and needs three.
            ASSERT_TRUE(WaitLines("cuelens:rows:", 1 + static_cast<std::size_t>(e.dialect))) << e.file;
        }
        const std::string log = Log();
        EXPECT_EQ(Lines("cuelens:rows:").back(), "3") << e.file;
        // Looked for in the whole log, so for the later dialects the loads on the way there must
        // be free of errors too.
        EXPECT_EQ(log.find(" - E -  "), std::string::npos) << e.file << log;
        EXPECT_TRUE(Lines("box:").empty()) << e.file << log;
        EXPECT_NE(log.find("1000 - I -  Data stream successfully processed - (ENDDATA)"), std::string::npos) << e.file;
        // Ends this program before the next export is started in the same test.
        Stop();
    }
}

}  // namespace
