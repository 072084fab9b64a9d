// Cuequill as the user runs it: the program on the test's own display, real keys through xdotool,
// the files it writes read back, and its test-mode lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformTestSupport.h"

// Runs the built program as a child process, drives it with synthetic keys, and judges it by two
// traces: the lines it logs and the bytes it leaves on disk. Program owns the child and its log;
// the fixture gives each test its own folder, settings store and environment, then offers helpers
// built on Program. A test writes a file, calls Launch, waits for the open line, sends keys and
// compares. Since the program works in its own time, expectations are polled against the log, and
// anything that may occur twice is counted before the keys are sent.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The longest wait, not a pause: a poll returns as soon as its condition holds, so a high value
// costs time only when something fails.
constexpr int WAIT_MS = 15000;

// A file that does not exist reads as an empty string. Polls rely on this while the log or a
// result file has not been created yet.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement; the
    // program can be started on the file straight after.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Makes one shell word of the text. Inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Gives back standard output alone; the exit status is dropped, and a pipe that cannot be opened
// gives an empty string. The trailing newline stays, so callers strip it or compare with it.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool PollUntil(const std::function<bool()>& done, int ms = WAIT_MS)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so it gets at least one try even with a wait of 0,
    // and one more after the last sleep.
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The program with its standard error in a log, ended by the fixture.
class Program {
public:
    ~Program() { Stop(); }
    // One object holds one child at a time: a second Start overwrites the process id, so Stop has
    // to come first. The log is truncated here and stays readable after Stop, because its path is
    // kept.
    bool Start(const std::vector<std::string>& args, const std::string& log)
    {
        m_log = log;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard error is a duplicate of the descriptor just opened for standard output. Both
        // share one file offset, so neither stream overwrites the other's lines.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // These pointers lead into the strings of args, which outlive the spawn call. The list has
        // to end with a null pointer.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so the first argument must be a path to the program;
        // that is why the tests write /usr/bin/unshare in full. The child gets the environment as
        // it stands at this moment.
        const int failed = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // A failed spawn reports an error number and leaves the process id unspecified. Setting it
        // to -1 keeps Stop from signalling a process that is not ours.
        if (failed)
            m_pid = -1;
        return m_pid > 0;
    }
    pid_t Pid() const { return m_pid; }
    std::string Log() const { return ReadBytes(m_log); }
    // Reads the whole log again on each call, so the result is a snapshot in the order of writing.
    // Callers use its size as a counter and its last element as the latest state.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }
    // Compares the whole line, where WaitForPrefix accepts a longer one. It looks from the start
    // of the log, so a line written before the call also counts; to wait for a repetition, use
    // WaitForPrefix with a count.
    bool WaitForLine(const std::string& line, int ms = WAIT_MS) const
    {
        return PollUntil(
            [&] {
                for (const std::string& l : Lines(line))
                    if (l == line)
                        return true;
                return false;
            },
            ms);
    }
    bool WaitForPrefix(const std::string& prefix, std::size_t count = 1, int ms = WAIT_MS) const
    {
        return PollUntil([&] { return Lines(prefix).size() >= count; }, ms);
    }
    void Stop()
    {
        // This guard matters: kill with -1 would signal every process the user may signal, and 0
        // the test's own group. It also lets TearDown and the destructor both call Stop.
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        // waitpid gives 0 while the child still runs and its id once it has ended, which also
        // reaps it. After five seconds SIGKILL follows, which cannot be ignored, so the wait after
        // it may block.
        if (!PollUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5000)) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        // Once reaped, the number may be given to another process, so it is forgotten at once.
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_log;
};

// SetUp fills the environment and the install folder entry, Launch brings the window up, and the
// key helpers act on that window. An ASSERT inside a void helper leaves only the helper; the test
// body goes on after it.
class CuequillProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* shown = std::getenv("DISPLAY");
        if (!shown || !*shown || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool and a display are needed";
        // A folder of its own for each test, and the variables below point the settings store and
        // temporary files into it. They are set in this process because children inherit them, and
        // they must stand before the first Bvreg call, which would otherwise reach another store.
        // The memory backend keeps GSettings from the user's stored settings.
        folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("cuequill-program");
        fs::create_directories(folder + "/files");
        fs::create_directories(folder + "/install");
        ::setenv("BREVANTOR_TEST_MODE", "1", 1);
        ::setenv("BREVANTOR_MACHINE_REG", (folder + "/machine.reg").c_str(), 1);
        ::setenv("BREVANTOR_USER_REG", (folder + "/user.reg").c_str(), 1);
        ::setenv("TMPDIR", folder.c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        Bvreg({"write", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion", "InstallDirectory", "sz",
               folder + "/install"});
    }
    void TearDown() override
    {
        // The program has to be gone before its folder is removed, as it could still be writing
        // there.
        program.Stop();
        fs::remove_all(folder);
    }

    // Runs the registry tool in the same environment as the program, so both see the same store,
    // and returns what it printed, final newline included.
    static std::string Bvreg(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{platform::test::BvregProgram()};
        all.insert(all.end(), args.begin(), args.end());
        return platform::test::RunCapturing(all).out;
    }
    static std::string CuequillPath() { return std::string(std::getenv("BREVANTOR_BIN")) + "/Cuequill"; }
    std::string File(const std::string& name) const { return folder + "/files/" + name; }

    // Starts the program on path (prefix: a command the program runs under) and waits until its
    // window is up.
    void Launch(const std::string& path, std::vector<std::string> prefix = {})
    {
        // The program and its file go behind the prefix. With a prefix, they become the last
        // arguments of that command, which decides itself what to do with them.
        prefix.push_back(CuequillPath());
        if (!path.empty())
            prefix.push_back(path);
        // Each launch gets a log with a new number, so the lines of an earlier run in the same
        // test cannot satisfy a wait or raise a count.
        ASSERT_TRUE(program.Start(prefix, folder + "/cuequill-" + std::to_string(++m_runs) + ".log"));
        ASSERT_TRUE(program.WaitForLine("ready:")) << program.Log();
        ASSERT_TRUE(PollUntil([&] { return !WindowId().empty(); })) << "no window of the program";
    }
    std::string WindowId() const
    {
        // Looks for the process id and the end of the title together, so dialogs with other titles
        // are not taken for the main window. The id must be that of the program itself: a prefix
        // command has to exec its way to it instead of forking.
        std::string id = Shell("xdotool search --pid " + std::to_string(program.Pid()) +
                               " --onlyvisible --name ' - Cuequill$' 2>/dev/null | head -1");
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        return id;
    }
    // Keys to the program's window, focused first.
    void Keys(const std::string& keys)
    {
        // The window is looked up anew for each call. The focus is waited for before the keys go
        // out, since xdotool key without a window sends them to whatever has the focus.
        const std::string id = WindowId();
        std::system(
            ("xdotool windowfocus --sync " + id + " 2>/dev/null; xdotool key --clearmodifiers --delay 150 " + keys)
                .c_str());
    }
    void Type(const std::string& text)
    {
        std::system(("xdotool type --clearmodifiers --delay 20 " + Quoted(text)).c_str());
    }
    // Runs a menu command by its keys until its test line says it ran.
    void Command(const std::string& keys, int command)
    {
        // Counts the earlier runs first, so the wait needs one line more than before. If the keys
        // were lost, the log shows nothing new within three seconds and they are sent again, up to
        // five times.
        const std::string line = "command:" + std::to_string(command);
        const std::size_t before = program.Lines(line).size();
        for (int attempt = 0; attempt < 5; ++attempt) {
            Keys(keys);
            if (program.WaitForPrefix(line, before + 1, 3000))
                return;
        }
        FAIL() << "the command " << command << " did not run\n" << program.Log();
    }
    // Types text at the end of the view; the view's next line must show viewAfter. The typing is
    // tried again only when none of it landed.
    void AppendText(const std::string& text, const std::string& viewAfter)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::size_t before = program.Lines("view:").size();
            Keys("ctrl+End");
            Type(text);
            // The wait expects one view line for each typed character, so four for DOWN. On a
            // timeout with no new line the keys were lost and are repeated; if some arrived,
            // typing again would double them, so the text is judged as it is.
            if (!program.WaitForPrefix("view:", before + text.size(), 3000) && program.Lines("view:").size() == before)
                continue;
            ASSERT_TRUE(program.WaitForPrefix(viewAfter, 1, 3000)) << program.Log();
            return;
        }
        FAIL() << "the typing did not land\n" << program.Log();
    }
    void Save()
    {
        // A save ends in either a saved line or a box, so both are counted together and a failing
        // save returns here too; the test then checks which it was. The count comes before the
        // command because the result may be logged before the wait begins.
        const std::size_t before = program.Lines("saved:").size() + program.Lines("box:").size();
        Command("ctrl+s", 57603);
        ASSERT_TRUE(PollUntil([&] { return program.Lines("saved:").size() + program.Lines("box:").size() > before; }))
            << program.Log();
    }
    // Closes the box that stands over the window.
    void CloseWindow(const std::string& title)
    {
        const std::string search = "xdotool search --onlyvisible --name " + Quoted("^" + title + "$") + " 2>/dev/null";
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::string id;
            // A window that does not appear within five seconds counts as closed and is no
            // failure. Tests that need the box therefore assert its log line first. The title is
            // used as a regular expression, anchored at both ends.
            PollUntil([&] { return !(id = Shell(search + " | head -1")).empty(); }, 5000);
            if (id.empty())
                return;
            id.pop_back();
            std::system(
                ("xdotool windowfocus --sync " + id + " 2>/dev/null; xdotool key --clearmodifiers Return").c_str());
            // Success means that this window id is no longer among those found; otherwise Return
            // is sent again.
            if (PollUntil([&] { return Shell(search).find(id) == std::string::npos; }, 3000))
                return;
        }
        ADD_FAILURE() << "the window " << title << " did not close";
    }

    std::string folder;
    Program program;

private:
    int m_runs = 0;
};

// Builds the line the program logs for a text. The length is taken before escaping, so CUE 1 with
// its line end gives 6, not 7. Because the length comes first, this line is no prefix of the one
// for a longer text. It counts bytes, so it fits ASCII text.
std::string ViewLine(const std::string& text)
{
    std::string escaped;
    for (char c : text)
        escaped += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return "view:" + std::to_string(text.size()) + ":" + escaped;
}

// Each kind of line ends is found at open and written back by the save, the last line without an
// end kept.
TEST_F(CuequillProgram, SaveKeepsTheLineEndsTheFileHad)
{
    // The kind is the number in the open line: 1 for LF, 2 for CR, 3 for CR LF, 0 for a mixture.
    // The fourth file has three LFs and two CRs, so it is 0, and its save gives every line CR LF,
    // the lone LF included.
    struct Case {
        std::string bytes;
        int kind;
        std::string viewAfter;  // the view with "Z" typed at its end
        std::string saved;
    } const cases[] = {
        {"CUE 1\nDOWN 5\n", 1, "CUE 1\nDOWN 5\nZ", "CUE 1\nDOWN 5\nZ"},
        {"CUE 1\rDOWN 5\r", 2, "CUE 1\nDOWN 5\nZ", "CUE 1\rDOWN 5\rZ"},
        {"CUE 1\r\nDOWN 5\r\n", 3, "CUE 1\nDOWN 5\nZ", "CUE 1\r\nDOWN 5\r\nZ"},
        {"CUE 1\r\nUP\nDOWN 5\r\n", 0, "CUE 1\nUP\nDOWN 5\nZ", "CUE 1\r\nUP\r\nDOWN 5\r\nZ"},
        {"CUE 1\nDOWN", 1, "CUE 1\nDOWNZ", "CUE 1\nDOWNZ"},
    };
    for (const Case& c : cases) {
        // The position in the table names the file, SHOW0.ASC to SHOW4.ASC, so no case meets
        // another's result.
        const std::string path = File("SHOW" + std::to_string(&c - cases) + ".ASC");
        WriteBytes(path, c.bytes);
        Launch(path);
        ASSERT_TRUE(program.WaitForLine("open:" + std::to_string(c.kind) + ":" + path)) << program.Log();
        AppendText("Z", ViewLine(c.viewAfter));
        Save();
        EXPECT_EQ(ReadBytes(path), c.saved) << Shell("od -c " + Quoted(path));
        // The next turn of the loop starts the program again, which needs this one ended first.
        program.Stop();
    }
}

// Every byte 0x80 to 0xFF comes back from an open and a save as it was.
TEST_F(CuequillProgram, HighBytesRoundTrip)
{
    std::string bytes = "CUE 1\n";
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes.push_back(static_cast<char>(b));
    bytes += "\n";
    const std::string path = File("HIGH.ASC");
    WriteBytes(path, bytes);
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    // An edit undone: the text as it was, the document changed.
    const std::string before = program.Lines("view:").back();
    // The program counts characters, not UTF-8 bytes: 6 for the first line, 128 high ones, 1 line
    // end and the Z make 136.
    AppendText("Z", "view:136:");
    // The starting view line stands in the log once; deleting the Z must bring the same line a
    // second time. BackSpace is repeated only while that has not happened, and one too many would
    // give a different line and fail the check below.
    for (int attempt = 0; attempt < 5 && program.Lines(before).size() < 2; ++attempt) {
        Keys("BackSpace");
        program.WaitForPrefix(before, 2, 3000);
    }
    ASSERT_EQ(program.Lines(before).size(), 2u) << program.Log();
    Save();
    EXPECT_EQ(ReadBytes(path), bytes);
}

// The conversions act on the disk only: the file's line ends change, lone LFs stay inside the
// lines, the view and the kind do not.
TEST_F(CuequillProgram, ConvertToUnixRewritesTheDiskOnly)
{
    const std::string path = File("CONV.ASC");
    WriteBytes(path, "CUE 1\r\nA\nB\r\nLAST");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:0:" + path));
    // Taking the last element relies on a view line having been logged before the open line.
    const std::string view = program.Lines("view:").back();
    Command("alt+t u", 32774);
    ASSERT_TRUE(program.WaitForLine("converted:lf")) << program.Log();
    // The text holds CR LF, so it is cut there: the pieces are CUE 1, then A and B with their LF
    // between them, then LAST. Joined with LF, the inner LF can no longer be told from the others.
    EXPECT_EQ(ReadBytes(path), "CUE 1\nA\nB\nLAST");
    EXPECT_EQ(Shell("grep -c $'\\r' " + Quoted(path) + " || true"), "0\n");
    EXPECT_EQ(program.Lines("view:").back(), view);
    Command("alt+t f", 32781);
    // The file now has LF alone, yet the info still shows the mixed kind found at open.
    ASSERT_TRUE(program.WaitForLine("info:1001:Unknown / Mixed")) << program.Log();
    CloseWindow("File Info");
}

// A conversion the folder refuses: the box, and the file as it was.
TEST_F(CuequillProgram, ConversionInAnUnwritableFolderSaysSoAndKeepsTheFile)
{
    const std::string path = File("KEEP.ASC");
    WriteBytes(path, "CUE 1\r\nDOWN 5\r\n");
    const std::string sum = Shell("sha256sum " + Quoted(path));
    const std::string files = folder + "/files";
    // Probes whether a private mount namespace may be made, which needs privileges. A read-only
    // mount is used because permission bits would not stop a root user.
    if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here";
    // Launch adds the program and the path, so the shell sees $0 as the program, $1 as the folder,
    // $2 as the program again and $3 as the file. The folder is bound onto itself first, so that
    // read-only applies to that mount alone and the test can still clean up. unshare and sh exec
    // in turn, which keeps the process id.
    Launch(path, {"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                  "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$0\" \"$3\"", CuequillPath(),
                  files});
    // The program's own arguments follow the shell's.
    ASSERT_TRUE(program.WaitForLine("open:3:" + path)) << program.Log();
    Command("alt+t u", 32774);
    ASSERT_TRUE(program.WaitForLine("box:error:Conversion Error")) << program.Log();
    CloseWindow("Cuequill");
    EXPECT_EQ(Shell("sha256sum " + Quoted(path)), sum);
}

// A save on a full disk fails and leaves the old file whole.
TEST_F(CuequillProgram, SaveOnAFullDiskKeepsTheOldFile)
{
    if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here";
    const std::string files = folder + "/files", path = File("FULL.ASC");
    const std::string old = "CUE 1\n" + std::string(30000, 'x') + "\n";
    WriteBytes(folder + "/old.asc", old);
    // The old file takes 30007 of the 64k, and dd fills the rest until it fails, which the true
    // after it absorbs. The file is copied in first, or it would find no room. The temporary
    // folder lies outside this mount, so opening still works. What Launch adds lands in $3, which
    // the script does not use.
    Launch("", {"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                "mount -t tmpfs -o size=64k none \"$1\" && cp \"$2\" \"$1/FULL.ASC\" && "
                "(dd if=/dev/zero of=\"$1/fill\" bs=4k 2>/dev/null; true) && exec \"$0\" \"$1/FULL.ASC\"",
                CuequillPath(), files, folder + "/old.asc"});
    ASSERT_TRUE(program.WaitForLine("open:1:" + path)) << program.Log();
    // The small disk exists only in the program's mount namespace; at the plain path the test
    // would see the folder beneath it. The way through /proc lasts as long as the process, so the
    // file is read before Stop.
    const std::string seen = "/proc/" + std::to_string(program.Pid()) + "/root" + path;
    AppendText("Z", "view:30008:");
    Save();
    ASSERT_TRUE(program.WaitForLine("box:error:Failed to save document.")) << program.Log();
    CloseWindow("Cuequill");
    EXPECT_EQ(ReadBytes(seen), old);
}

// Each case works on the text the one before it left, so their order is fixed. A conversion
// replaces the selected level and then selects the next occurrence of the old text: FF becomes
// 255, and the other FF now stands at 6 to 8. On line two 5 becomes 05, two digits wide, which
// puts the next 5 at 12. In the other direction 10 becomes H0A, and the next 10 is at 25 to 27.
TEST_F(CuequillProgram, LevelConversionsReplaceAndSelectTheNext)
{
    const std::string path = File("LEVELS.ASC");
    WriteBytes(path, "FF x FF\n5 5\nH80 H80\n10 10\n");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    struct Case {
        std::string select;  // keys from the start of the text
        int command;
        std::string keys;
        std::string view;
        std::string selection;
    } const cases[] = {
        {"ctrl+Home shift+Right shift+Right", 32771, "alt+t h", "255 x FF\n5 5\nH80 H80\n10 10\n", "selection:6,8"},
        {"ctrl+Home Down shift+Right", 32771, "alt+t h", "255 x FF\n05 5\nH80 H80\n10 10\n", "selection:12,13"},
        {"ctrl+Home Down Down shift+Right shift+Right shift+Right", 32771, "alt+t h", "255 x FF\n05 5\n00 H80\n10 10\n",
         "selection:17,20"},
        {"ctrl+Home Down Down Down shift+Right shift+Right", 32772, "alt+t d", "255 x FF\n05 5\n00 H80\nH0A 10\n",
         "selection:25,27"},
    };
    for (const Case& c : cases) {
        bool landed = false;
        // Selection and command are repeated together. If the selecting keys were lost, the
        // command has nothing to convert and leaves the text alone, so another round starts from
        // the same text.
        for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
            Keys(c.select);
            Command(c.keys, c.command);
            landed = program.WaitForLine(ViewLine(c.view), 3000);
        }
        ASSERT_TRUE(landed) << program.Log();
        EXPECT_TRUE(program.WaitForLine(c.selection)) << program.Log();
    }
    // Without a selection neither conversion changes anything.
    const std::size_t views = program.Lines("view:").size();
    Keys("ctrl+End");
    Command("alt+t h", 32771);
    Command("alt+t d", 32772);
    // File Info serves as a marker: once its line is in the log, the two conversions before it
    // have been dealt with, and the number of view lines can be compared.
    Command("alt+t f", 32781);
    ASSERT_TRUE(program.WaitForPrefix("info:1004:"));
    CloseWindow("File Info");
    EXPECT_EQ(program.Lines("view:").size(), views) << program.Log();
}

// Find SUB stops inside SUBMASTERS and at a small "sub", and does not wrap round.
TEST_F(CuequillProgram, FindSubStopsInsideWordsAndDoesNotWrap)
{
    const std::string path = File("FIND.ASC");
    WriteBytes(path, "CUE 1\nSUBMASTERS\nsub 1\n");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    Keys("ctrl+Home");
    Command("alt+e s", 32778);
    ASSERT_TRUE(program.WaitForLine("selection:6,9")) << program.Log();
    Command("alt+e s", 32778);
    ASSERT_TRUE(program.WaitForLine("selection:17,20")) << program.Log();
    // The third search has nothing left to find. A search that wrapped would log another
    // selection, so after the info line the count must still be 2.
    Command("alt+e s", 32778);
    Command("alt+t f", 32781);
    ASSERT_TRUE(program.WaitForPrefix("info:1004:"));
    CloseWindow("File Info");
    EXPECT_EQ(program.Lines("selection:").size(), 2u) << program.Log();
    EXPECT_TRUE(program.WaitForLine("info:1001:Unix / Linux / OSX"));
    EXPECT_TRUE(program.WaitForLine("info:1004:3"));
}

// Undo takes back the last run of typing, and a second undo brings it again.
TEST_F(CuequillProgram, UndoTakesBackTheLastTyping)
{
    const std::string path = File("UNDO.ASC");
    WriteBytes(path, "CUE 1\n");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    AppendText("DOWN", ViewLine("CUE 1\nDOWN"));
    // Both view texts have appeared before, so each undo is recognised by one more line of its
    // kind. A single undo has to remove all four letters at once.
    const std::size_t before = program.Lines(ViewLine("CUE 1\n")).size();
    Command("ctrl+z", 57643);
    EXPECT_TRUE(program.WaitForPrefix(ViewLine("CUE 1\n"), before + 1)) << program.Log();
    const std::size_t typed = program.Lines(ViewLine("CUE 1\nDOWN")).size();
    Command("ctrl+z", 57643);
    EXPECT_TRUE(program.WaitForPrefix(ViewLine("CUE 1\nDOWN"), typed + 1)) << program.Log();
}

// Find through the toolkit's find dialog, ignoring case, then Find Next from the match.
TEST_F(CuequillProgram, FindDialogAndFindNext)
{
    const std::string path = File("NEXT.ASC");
    WriteBytes(path, "CUE 1\nDOWN 5\nDOWN 6\n");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    Keys("ctrl+Home");
    Command("ctrl+f", 57636);
    const std::string search = "xdotool search --onlyvisible --name '^Find$' 2>/dev/null | head -1";
    std::string dialog;
    ASSERT_TRUE(PollUntil([&] { return !(dialog = Shell(search)).empty(); })) << "no find dialog";
    dialog.pop_back();
    bool found = false;
    for (int attempt = 0; attempt < 5 && !found; ++attempt) {
        // Selecting the field's content first lets a repeated attempt replace what an earlier one
        // typed instead of adding to it.
        std::system(
            ("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a").c_str());
        Type("down");
        std::system("xdotool key --clearmodifiers Return");
        found = program.WaitForLine("selection:6,10", 3000);
    }
    ASSERT_TRUE(found) << program.Log();
    // The dialog is closed so that F3 goes to the main window. The search goes on from the match
    // at 6 to 10 and reaches the second DOWN at 13.
    std::system(("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers Escape").c_str());
    Command("F3", 57640);
    EXPECT_TRUE(program.WaitForLine("selection:13,17")) << program.Log();
}

// "ASC Viewer" starts the install folder's Cuelens on the file; without it, the box.
TEST_F(CuequillProgram, AscViewerStartsCuelensOfTheInstallFolder)
{
    const std::string path = File("VIEW ME.ASC");
    WriteBytes(path, "CUE 1\n");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    Command("alt+t a", 32782);
    ASSERT_TRUE(program.WaitForLine("box:error:Erreur.\\nFichier introuvable.")) << program.Log();
    CloseWindow("Cuequill");

    // A stand-in viewer: it writes the arguments it was given.
    const std::string viewer = folder + "/install/Cuelens", record = folder + "/viewer.txt";
    // The script prints the number of arguments and then each one, closed by a bar. With a space
    // in the file name, a leading 1 proves that the path arrived as one argument.
    WriteBytes(viewer, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " + Quoted(record) + "\n");
    ::chmod(viewer.c_str(), 0700);
    Command("alt+t a", 32782);
    ASSERT_TRUE(program.WaitForPrefix("viewer:")) << program.Log();
    // The shell creates the record empty before printf fills it, so the wait is for content, not
    // for the file.
    ASSERT_TRUE(PollUntil([&] { return !ReadBytes(record).empty(); }));
    EXPECT_EQ(ReadBytes(record), "1|" + path + "|");
}

// The newest file comes first: opening the second moves the first from File1 to File2. The store
// is read after each Stop, so the entries are those that outlive the program.
TEST_F(CuequillProgram, RecentFilesLiveInTheSettingsStoreAcrossRestarts)
{
    const std::string first = File("FIRST.ASC"), second = File("SECOND.ASC");
    WriteBytes(first, "CUE 1\n");
    WriteBytes(second, "CUE 2\n");
    const std::string key = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Cuequill\\Recent File List";
    Launch(first);
    ASSERT_TRUE(program.WaitForLine("open:1:" + first));
    program.Stop();
    EXPECT_EQ(Bvreg({"read", key, "File1"}), first + "\n");
    Launch(second);
    ASSERT_TRUE(program.WaitForLine("open:1:" + second));
    program.Stop();
    EXPECT_EQ(Bvreg({"read", key, "File1"}), second + "\n");
    EXPECT_EQ(Bvreg({"read", key, "File2"}), first + "\n");
}

TEST_F(CuequillProgram, AboutShowsTheVersion)
{
    // Started without a file, the window's title must still end in the program's name, or Launch
    // would not find it.
    Launch("");
    Command("alt+h a", 57664);
    ASSERT_TRUE(program.WaitForLine("about:Cuequill, Version 4.3.5.1")) << program.Log();
    CloseWindow("About Cuequill");
}

// The temporary copy is made in the user's own folder, and a link put at its name is replaced,
// never written through.
TEST_F(CuequillProgram, TemporaryCopyNeverFollowsALink)
{
    // This is the path GetTempFolder builds from TMPDIR, made before the program starts so that a
    // link can wait at the copy's name. The modes are set explicitly because create_directories
    // leaves them to the umask.
    const std::string own = folder + "/brevantor-" + std::to_string(geteuid()) + "/Cuequill";
    fs::create_directories(own);
    ::chmod((folder + "/brevantor-" + std::to_string(geteuid())).c_str(), 0700);
    ::chmod(own.c_str(), 0700);
    const std::string victim = folder + "/victim";
    WriteBytes(victim, "keep");
    ASSERT_EQ(::symlink(victim.c_str(), (own + "/LINK.ASC").c_str()), 0);
    const std::string path = File("LINK.ASC");
    WriteBytes(path, "CUE 1\nDOWN 5\n");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path)) << program.Log();
    EXPECT_EQ(ReadBytes(victim), "keep");
    // Reading this name would follow a link as well, so it takes both checks: the victim
    // unchanged, and the copy holding the text. The copy has CR LF although the file has LF.
    EXPECT_EQ(ReadBytes(own + "/LINK.ASC"), "CUE 1\r\nDOWN 5\r\n");
}

// The view shows its text in yellow (240, 240, 0) on black.
TEST_F(CuequillProgram, ViewIsYellowOnBlack)
{
    if (std::system("command -v import >/dev/null && command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick is needed";
    const std::string path = File("LOOK.ASC");
    WriteBytes(path, "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\n");
    Launch(path);
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    ASSERT_TRUE(program.WaitForPrefix("place:view:"));
    int x = 0, y = 0, width = 0, height = 0;
    // The place of the last size line: the window's final layout.
    ASSERT_TRUE(PollUntil([&] {
        const std::string line = program.Lines("place:view:").back();
        // The size limits keep the crops below sensible: the width less 40 stays positive, and
        // with a height of 61 the lower band starts at row 31, beneath the text band that ends at
        // row 20.
        return std::sscanf(line.c_str(), "place:view:%d,%d,%d,%d", &x, &y, &width, &height) == 4 && width > 100 &&
               height > 60;
    }));
    // The first line's band and a band below the text, from the screen, until both are drawn.
    auto histogram = [&](int top, int rows) {
        return Shell("import -window root -crop " + std::to_string(width - 40) + "x" + std::to_string(rows) + "+" +
                     std::to_string(x + 20) + "+" + std::to_string(y + top) +
                     " -depth 8 -format %c histogram:info:- 2>/dev/null");
    };
    std::string text, empty;
    // A size line does not mean that the window has been painted, so fresh screen shots are taken
    // until the upper band holds the text colour and the lower one black without it.
    EXPECT_TRUE(PollUntil([&] {
        text = histogram(2, 18);
        empty = histogram(height - 30, 20);
        return text.find("(240,240,0)") != std::string::npos && empty.find("(0,0,0)") != std::string::npos &&
               empty.find("(240,240,0)") == std::string::npos;
    })) << "text band:\n"
        << text << "\nempty band:\n"
        << empty;
}

// A print to a PDF file holds the view's lines.
TEST_F(CuequillProgram, PrintToPdfHoldsTheLines)
{
    if (std::system("command -v qpdf >/dev/null && command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "qpdf and pdftotext are needed";
    const std::string path = File("PRINT.ASC"), pdf = folder + "/print.pdf";
    WriteBytes(path, "CUE 1\nDOWN 5\nSUBMASTERS\n");
    ::setenv("CUEQUILL_PRINT_TO_FILE", pdf.c_str(), 1);
    // The variable has to be set before this call, since the child copies the environment when it
    // is spawned. It is removed right after, even when Launch fails, so that later tests do not
    // inherit it.
    Launch(path);
    ::unsetenv("CUEQUILL_PRINT_TO_FILE");
    ASSERT_TRUE(program.WaitForLine("open:1:" + path));
    Command("ctrl+p", 57607);
    ASSERT_TRUE(program.WaitForLine("printed:" + pdf)) << program.Log();
    EXPECT_EQ(std::system(("qpdf --check " + Quoted(pdf) + " >/dev/null").c_str()), 0);
    const std::string text = Shell("pdftotext " + Quoted(pdf) + " -");
    for (const char* line : {"CUE 1", "DOWN 5", "SUBMASTERS"})
        EXPECT_NE(text.find(line), std::string::npos) << text;
}

}  // namespace
