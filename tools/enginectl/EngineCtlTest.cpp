// enginectl driving the virtual engine DrivexV over the real link: shared block, named events,
// message port, processes. Every test has its own runtime folder and object namespace, so tests
// run side by side.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <atomic>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engines/common/contract/DmxRecords.h"
#include "engines/common/TestFolders.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "platform/PlatformTestSupport.h"
#include "platform/RuntimeFolder.h"
#include "platform/SecondUserTestSupport.h"
#include "platform/Timer.h"

// Both posix_spawn calls below pass environ on, so what SetUp sets with setenv, the runtime folder
// and the object namespace, reaches the child programs without any extra arguments.
extern char** environ;

namespace {

// What one finished run of enginectl left. exitCode stays -1 when the program could not be
// started, a value that no finished run gives.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as "", the same as an empty one. The polling loops and
// ProcessAlive build on that: a missing file means "nothing yet" or "process gone" and is no error
// of its own.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder that cannot be opened gives an empty list, so ExpectNothingLeftBehind also holds when
// the runtime folder was never made.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The line of the output that starts with prefix, or "" when none does.
std::string LineStarting(const std::string& out, const std::string& prefix)
{
    std::istringstream in(out);
    // The first match wins: after two show-info steps a test sees the line of the earlier one.
    // Searching from position 0 backwards compares the start of the line and nothing else.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return {};
}

// Reads the whole number after " key=". In "start result=1 pid=412" the key pid is found at the
// space before it, and skipping 3 + 2 characters leaves "412". The space keeps a key from matching
// the tail of a longer one. A missing key, or the "" of a line that was not found, gives -99999,
// so the caller's check fails with a visible value.
long FieldOf(const std::string& line, const std::string& key)
{
    const std::size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? -99999 : std::stol(line.substr(at + key.size() + 2));
}

// Runs enginectl as a real child process with its output going to numbered files in the test's
// folder. Run waits for the end of the child; RunInBackground leaves it running and hands it to
// TearDown through m_background.
class EngineCtlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs running side by side apart, and the clock keeps the
        // tests within one program apart. The same tag names the folder and the objects, and is
        // what the cleanup and the leftover checks search for.
        m_tag = "ectl" + std::to_string(getpid()) + "_" + std::to_string(platform::MonotonicMicros() % 1000000);
        m_folder = ::testing::TempDir() + "/" + m_tag;
        // mkdir fails on a folder that exists, so two tests with the same tag cannot share one
        // unnoticed. A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0) << info->name();
        m_runtime = m_folder + "/run";
        setenv("BREVANTOR_RUNTIME_DIR", m_runtime.c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", m_tag.c_str(), 1);
        unsetenv("DISPLAY");  // the engine runs headless: its dialogs are logged, not shown
    }

    // Processes go first and the folder last, so that none of them can put a new file into the
    // folder while it is being cleared.
    void TearDown() override
    {
        for (pid_t pid : m_background) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // The engines those consoles started outlive them by design (detached): every process
        // that carries this test's namespace ends with the test.
        if (!m_tag.empty())
            platform::test::EndProcessesCarrying("BREVANTOR_OBJECT_NAMESPACE=" + m_tag);
        // The scratch folder goes whatever the test's outcome.
        if (!m_folder.empty() && platform::ClearFolderNoFollow(m_folder))
            rmdir(m_folder.c_str());
    }

    // Starts enginectl with its two outputs redirected and returns its pid, or -1 when it could
    // not be started. It does not wait: the caller has to reap the child.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With files in place of pipes the child cannot block on a full pipe, and the output can
        // be read again and again while the child is still writing.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The options come before the caller's words. enginectl takes them out while parsing, so
        // "watch" is still the first step it sees. The short timeout limits how long a command
        // without a reply holds up a test.
        std::vector<std::string> full = {BuiltProgramFolder() + "/enginectl", "--reply-timeout-ms", "1000"};
        full.insert(full.end(), args.begin(), args.end());
        // The pointers lead into the strings of full, so full must not change between here and the
        // spawn.
        std::vector<char*> argv;
        for (auto& a : full)
            argv.push_back(a.data());
        // The argument list has no count; the null pointer marks its end.
        argv.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn returns the error number itself, and pid has no useful value unless that
        // number is 0.
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    // Waits without a time limit, so the steps have to end by themselves: a "hold" step belongs in
    // RunInBackground.
    ToolRun Run(const std::vector<std::string>& args)
    {
        // The counter gives each run fresh files, such as out1 and out1.err, so a later run in the
        // same test cannot overwrite or mix with earlier output.
        const std::string out = m_folder + "/out" + std::to_string(++m_runs), err = out + ".err";
        ToolRun run;
        const pid_t pid = Spawn(args, out, err);
        if (pid < 0)
            return run;
        int status = 0;
        waitpid(pid, &status, 0);
        // An end by signal is told apart from a normal exit as a shell does it: SIGKILL, number 9,
        // gives 137.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

    // Starts enginectl in the background and waits until it printed a line starting with `ready`.
    pid_t RunInBackground(const std::vector<std::string>& args, const std::string& ready, std::string* out)
    {
        const std::string outPath = m_folder + "/bg" + std::to_string(++m_runs);
        const pid_t pid = Spawn(args, outPath, outPath + ".err");
        if (pid < 0)
            return -1;
        // Noted before the wait, so that TearDown ends the child even when its ready line does not
        // come and the caller gets -1.
        m_background.push_back(pid);
        // 1000 rounds of 10 ms give the child about 10 seconds. After that *out still holds the
        // last text read, which the callers print with their failure.
        for (int i = 0; i < 1000; ++i) {
            *out = ReadFile(outPath);
            if (!LineStarting(*out, ready).empty())
                return pid;
            platform::SleepMicros(10000);
        }
        return -1;
    }

    // Nothing of the link may stay: no shared block, no event, no port. The instance lock file
    // stays by design (removing it could let two engines hold it), but nobody holds it.
    void ExpectNothingLeftBehind()
    {
        // A lock file is told by ".lock" anywhere in its name; another name in the folder fails
        // the check.
        for (const std::string& name : Entries(m_runtime))
            EXPECT_NE(name.find(".lock"), std::string::npos) << "left behind in the runtime folder: " << name;
        // Other tests and programs share /dev/shm, so just the names with this test's tag count.
        for (const std::string& name : Entries("/dev/shm"))
            EXPECT_EQ(name.find(m_tag), std::string::npos) << "shared block left behind: " << name;
    }

    // A console that started its engine and holds it running, as a session that has not ended.
    void StartHeldEngine(pid_t* console, pid_t* engine)
    {
        // "holding" is printed by the step after start, so the start line with the engine's pid is
        // already in the output when this returns.
        std::string out;
        *console = RunInBackground({"start", "hold"}, "holding", &out);
        ASSERT_GT(*console, 0) << out;
        *engine = static_cast<pid_t>(FieldOf(LineStarting(out, "start "), "pid"));
        // Covers both a start line without a pid, which FieldOf turns into -99999, and a pid of 0.
        // A fatal failure leaves this helper but not the test, which is why the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_GT(*engine, 0) << out;
    }

    // The console crashes, as with kill -9; its engine is left as it was. Once reaped, its pid is
    // no longer ours to signal in TearDown.
    void KillConsole(pid_t console)
    {
        kill(console, SIGKILL);
        // The signal alone does not mean the process is gone. After waitpid it has ended and the
        // kernel has released its open files, so the next session does not meet a console that is
        // still dying.
        waitpid(console, nullptr, 0);
        std::erase(m_background, console);
    }

    // The next session after a crash: it has to start its engine and stop it cleanly.
    ToolRun ExpectTheNextSessionStartsAndStops()
    {
        // The run is returned so that a test can also look at what the session wrote to standard
        // error.
        ToolRun run = Run({"start", "cmd:channel-count", "stop"});
        EXPECT_EQ(FieldOf(LineStarting(run.out, "start "), "result"), 1) << run.out << run.err;
        EXPECT_EQ(LineStarting(run.out, "stop "), "stop result=1 exit=0") << run.out << run.err;
        return run;
    }

    // The stat file reads like "412 (DrivexV) S 1 ...": the state letter follows the name in
    // parentheses. A process that is gone has no such file, and ReadFile gives "".
    static bool ProcessAlive(pid_t pid)
    {
        const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // A zombie counts as gone: it has ended and waits for its parent.
        return !status.empty() && status.find(") Z ") == std::string::npos;
    }

    std::string m_tag, m_folder, m_runtime;
    // Shared by Run and RunInBackground, so no two children of a test get the same output file.
    int m_runs = 0;
    // Children that TearDown still has to kill and reap. Code that reaps one earlier must take it
    // out of here, because the system may give its pid to another process.
    std::vector<pid_t> m_background;
};

TEST_F(EngineCtlTest, TheVirtualEngineAnswersEveryCommandTheConsoleSends)
{
    // OPEN hands over 40, 176 and 12, then the three set commands change them to 30, 200 and 20.
    // Reading back the second set shows that the commands took effect and not just the opening
    // record.
    const ToolRun run =
        Run({"start", "cmd:init", "open:40,176,12", "cmd:channel-count", "cmd:set-rate=30", "cmd:set-break=200",
             "cmd:set-mab=20", "cmd:read-params", "cmd:start", "cmd:probe", "cmd:close", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FieldOf(LineStarting(run.out, "start "), "result"), 1) << run.out;
    EXPECT_EQ(FieldOf(LineStarting(run.out, "open "), "result"), 1) << run.out;
    for (const char* name :
         {"init", "channel-count", "set-rate", "set-break", "set-mab", "read-params", "start", "probe", "close"}) {
        SCOPED_TRACE(name);
        // "answered=" is part of the prefix because the step "start" and the command "start" both
        // print a line beginning with that word: "start result=1 pid=..." and "start answered=1
        // ...".
        const std::string line = LineStarting(run.out, std::string(name) + " answered=");
        EXPECT_EQ(FieldOf(line, "answered"), 1) << run.out;
        EXPECT_EQ(FieldOf(line, "result"), 1) << run.out;
    }
    // The count comes back in the parameter word of the block; the result word just tells success.
    EXPECT_EQ(FieldOf(LineStarting(run.out, "channel-count "), "parameter"), 512);
    const std::string params = LineStarting(run.out, "read-params ");
    EXPECT_EQ(FieldOf(params, "rate"), 30);
    EXPECT_EQ(FieldOf(params, "break"), 200);
    EXPECT_EQ(FieldOf(params, "mab"), 20);
    EXPECT_NE(params.find("program=DrivexV"), std::string::npos) << params;
    EXPECT_EQ(LineStarting(run.out, "stop "), "stop result=1 exit=0");
    ExpectNothingLeftBehind();
}

TEST_F(EngineCtlTest, InitClearsTheStoredSettings)
{
    // open stores 25 and 300 first. Without it the zeros below would prove nothing, since they
    // could be the values the engine began with.
    const ToolRun run = Run({"start", "open:25,300,40", "cmd:init", "cmd:read-params", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string params = LineStarting(run.out, "read-params ");
    EXPECT_EQ(FieldOf(params, "rate"), 0) << params;
    EXPECT_EQ(FieldOf(params, "break"), 0) << params;
}

TEST_F(EngineCtlTest, SelfTestAnswersAfterItsPause)
{
    const ToolRun run = Run({"start", "cmd:self-test", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string line = LineStarting(run.out, "self-test ");
    EXPECT_EQ(FieldOf(line, "result"), 1) << run.out;
    // elapsed_ms is measured around the whole exchange and cut to full milliseconds, so a lower
    // bound shows that the reply came after the pause and not before it.
    EXPECT_GE(FieldOf(line, "elapsed_ms"), 190) << line;
}

TEST_F(EngineCtlTest, AnUnknownCommandGetsNoReplyAndTheEngineKeepsWorking)
{
    // 999 has no name in enginectl, so its line begins with the number. The channel-count after it
    // shows that an unanswered command does not spoil the next exchange.
    const ToolRun run = Run({"start", "cmd:999", "cmd:channel-count", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string unknown = LineStarting(run.out, "999 ");
    EXPECT_EQ(FieldOf(unknown, "answered"), 0) << run.out;
    EXPECT_EQ(FieldOf(unknown, "result"), 0) << "no reply counts as a failure";
    EXPECT_EQ(FieldOf(LineStarting(run.out, "channel-count "), "result"), 1) << run.out;
    EXPECT_EQ(LineStarting(run.out, "stop "), "stop result=1 exit=0");
}

TEST_F(EngineCtlTest, ShowInfoGetsNoReplyAndNamesTheVirtualInterfaceAndItsStatus)
{
    // The info text is asked for before and after a frame. The pause gives the engine time to take
    // the frame before the second request.
    const ToolRun run = Run({"start", "open", "cmd:show-info", "levels:128", "sleep:50", "cmd:show-info", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FieldOf(LineStarting(run.out, "show-info "), "answered"), 0) << run.out;
    EXPECT_NE(run.err.find("DMX Device :  VIRTUAL  DMX  INTERFACE"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Provider :  ----|Driver version : -.-.-.-"), std::string::npos) << run.err;
    const std::size_t error = run.err.find("Status  :  ERROR"), ok = run.err.find("Status  :  OK");
    ASSERT_NE(error, std::string::npos) << "no frame yet: " << run.err;
    ASSERT_NE(ok, std::string::npos) << "after a frame: " << run.err;
    // find gives the first occurrence of each text, so this checks the order: ERROR before the
    // frame, OK after it.
    EXPECT_LT(error, ok);
}

// The info command has three codes and the menu three ids; each way shows the same info text
// (logged, as the engine runs without a screen here).
TEST_F(EngineCtlTest, EveryCodeAndMenuIdOfTheInfoCommandShowsTheInfoText)
{
    for (const char* way : {"cmd:256", "cmd:8", "cmd:9", "menu:32774", "menu:32777", "menu:32779"}) {
        SCOPED_TRACE(way);
        // A menu step just posts its message and returns, so the pause leaves time for the text to
        // be written before the session goes on. The channel-count then shows that the engine
        // still answers.
        const ToolRun run = Run({"start", "open", way, "sleep:200", "cmd:channel-count", "stop"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("DMX Device :  VIRTUAL  DMX  INTERFACE"), std::string::npos) << run.err;
        EXPECT_EQ(LineStarting(run.out, "stop "), "stop result=1 exit=0") << "the engine kept working";
    }
}

TEST_F(EngineCtlTest, OpenHandsTheEngineTheGivenDetectionRecord)
{
    // Starting from zeros gives the bytes behind the short texts a fixed value in the file.
    DmxDevDetectRecord record{};
    std::strcpy(record.versionText, "4.3.5.1");
    record.detectResult = 13;
    std::strcpy(record.deviceText, "NODE  FROM  A  FILE");
    const std::string path = m_folder + "/DmxDevDetect.bin";
    // The file holds the record's bytes as they lie in memory. The temporary stream closes at the
    // end of this statement, so the file is complete before enginectl reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);

    const ToolRun run = Run({"--detect-record", path, "start", "open", "cmd:show-info", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FieldOf(LineStarting(run.out, "open "), "result"), 1) << run.out;
    EXPECT_NE(run.err.find("DMX Device :  NODE  FROM  A  FILE"), std::string::npos) << run.err;
}

TEST_F(EngineCtlTest, ADetectionRecordFileThatIsNotOneWholeRecordIsRefusedBeforeAnythingStarts)
{
    struct Row {
        const char* name;
        std::size_t size;
    };
    // Around the expected 284 bytes these are 283, 285 and 0: both neighbours of the right size,
    // and the empty file.
    const Row rows[] = {{"one byte short", sizeof(DmxDevDetectRecord) - 1},
                        {"one byte over", sizeof(DmxDevDetectRecord) + 1},
                        {"empty", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_folder + "/detect-" + std::to_string(row.size);
        std::ofstream(path, std::ios::binary) << std::string(row.size, 'x');
        const ToolRun run = Run({"--detect-record", path, "start", "open", "stop"});
        // The record is read while the arguments are parsed, so the refusal takes the exit code of
        // bad arguments and no step has run.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(
            run.err.find("--detect-record: " + path + " holds " + std::to_string(row.size) + " bytes, expected 284"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "") << "no engine may start";
    }
    const ToolRun missing = Run({"--detect-record", m_folder + "/none", "start"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot open " + m_folder + "/none"), std::string::npos) << missing.err;
    // A FIFO with no writer is refused at once rather than waited on for ever.
    const std::string fifo = m_folder + "/detect-fifo";
    // Opening a FIFO for reading normally blocks until a writer comes. Run has no time limit, so a
    // tool that waited would hang this test and not fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun fromFifo = Run({"--detect-record", fifo, "start"});
    EXPECT_EQ(fromFifo.exitCode, 2);
    EXPECT_NE(fromFifo.err.find("cannot open " + fifo + ": not a regular file"), std::string::npos) << fromFifo.err;
}

TEST_F(EngineCtlTest, EachWayOfEndingTheEngineGivesItsExitCode)
{
    struct Row {
        const char* name;
        std::vector<std::string> steps;
        const char* exit;
    };
    // The first three ways are orderly and end with 0; the critical menu command ends the engine
    // with 1.
    const Row rows[] = {
        {"QUIT command", {"start", "post:quit", "wait-exit"}, "exit 0"},
        {"terminate event", {"start", "terminate", "wait-exit"}, "exit 0"},
        {"menu Quit", {"start", "menu:quit", "wait-exit"}, "exit 0"},
        {"menu Critical Quit", {"start", "menu:critical", "wait-exit"}, "exit 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ToolRun run = Run(row.steps);
        // The engine's exit code is printed and not passed on: enginectl itself ends with 0 even
        // in the row where the engine ends with 1.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FieldOf(LineStarting(run.out, "start "), "result"), 1) << run.out << run.err;
        EXPECT_EQ(LineStarting(run.out, "exit "), row.exit) << run.out << run.err;
        // The rows share one runtime folder, so something left by one row would reach the next.
        ExpectNothingLeftBehind();
    }
}

TEST_F(EngineCtlTest, AnEngineWithNoSharedBlockExitsWithOneAndSaysWhy)
{
    pid_t pid = -1;
    // The engine is started directly, without the console side that would have made the shared
    // block. The string is not const because the argument list needs writable characters.
    std::string engine = BuiltProgramFolder() + "/DrivexV";
    const std::string log = m_folder + "/engine.err";
    char* argv[] = {engine.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The log line names the block's file and the reason.
    const std::string block =
        m_runtime + "/brevantor-" + std::to_string(getuid()) + "-" + ENGINE_MAP_NAME + "_" + m_tag + ".shm";
    // The path is put together from the user id, the map name and the test's namespace, so this
    // also checks that the engine looked under this test's names.
    EXPECT_NE(ReadFile(log).find(block + ": " + std::strerror(ENOENT)), std::string::npos) << ReadFile(log);
    ExpectNothingLeftBehind();
}

// Another local user takes every name of ours it can guess before the console starts its engine:
// the runtime folder's per-user name in the shared temporary folder (as a folder, or a link) and
// the names the shared blocks once had in /dev/shm. The engine still starts and answers, and
// the private folder used instead is gone when the session ends.
TEST_F(EngineCtlTest, AnotherUserWhoTookEveryGuessableNameFirstCannotStopTheEngineStarting)
{
    if (const std::string why = platform::test::SecondUserSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    platform::test::TemporaryAccount other;
    std::string why;
    ASSERT_TRUE(other.Create(why)) << why;
    const std::string prefix = "brevantor-" + std::to_string(getuid()) + "-";
    const std::string blocks[] = {"/dev/shm/" + prefix + ENGINE_MAP_NAME + "_" + m_tag,
                                  "/dev/shm/" + prefix + "BREVANTOR_LINKSCOUT_PROCINIT_MAP_BUFFER_" + m_tag};
    // Removes the two blocks even when a failed assertion leaves the loop before its own unlink
    // calls.
    platform::test::RemoveAtEnd removeBlocks({blocks[0], blocks[1]});
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. They run
        // inside other.Run, so what they make belongs to the other account.
        bool (*take)(const std::string& shared, const std::string& prefix);
    };
    const Row rows[] = {
        {"runtime and temporary folders made by the other user",
         [](const std::string& shared, const std::string& prefix) {
             return mkdir((shared + "/" + prefix + "run").c_str(), 0777) == 0 &&
                    mkdir((shared + "/" + prefix + "temp").c_str(), 0777) == 0;
         }},
        {"links to the other user's folder",
         [](const std::string& shared, const std::string& prefix) {
             return mkdir((shared + "/theirs").c_str(), 0777) == 0 &&
                    symlink((shared + "/theirs").c_str(), (shared + "/" + prefix + "run").c_str()) == 0 &&
                    symlink((shared + "/theirs").c_str(), (shared + "/" + prefix + "temp").c_str()) == 0;
         }},
    };
    const char* oldTmp = getenv("TMPDIR");
    // The text is copied because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::test::SharedStickyFolder shared;
        ASSERT_FALSE(shared.Path().empty());
        ASSERT_TRUE(other.Run([&] {
            for (const std::string& block : blocks) {
                // O_EXCL fails on a name that exists, so success proves that the other user had
                // the name first.
                const int fd = open(block.c_str(), O_CREAT | O_EXCL | O_RDWR, 0644);
                if (fd < 0 || close(fd) != 0)
                    return false;
            }
            return row.take(shared.Path(), prefix);
        }));
        // A session without a session runtime folder: the console finds its own.
        setenv("TMPDIR", shared.Path().c_str(), 1);
        // With both runtime variables unset the console has to fall back on the shared temporary
        // folder, where the names are already taken.
        unsetenv("BREVANTOR_RUNTIME_DIR");
        unsetenv("XDG_RUNTIME_DIR");
        const ToolRun run = Run({"start", "cmd:channel-count", "stop"});
        // The environment goes back to what it was before the checks, since later tests in this
        // process use it too. A TMPDIR that was unset is unset again, not set to "".
        if (oldTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        setenv("BREVANTOR_RUNTIME_DIR", m_runtime.c_str(), 1);
        EXPECT_EQ(FieldOf(LineStarting(run.out, "start "), "result"), 1) << run.out << run.err;
        EXPECT_EQ(FieldOf(LineStarting(run.out, "channel-count "), "parameter"), 512) << run.out << run.err;
        EXPECT_EQ(LineStarting(run.out, "stop "), "stop result=1 exit=0") << run.out << run.err;
        // The dash matters: the other user's own entry ends in "run" and is expected to be there,
        // while a name going on with "run-" is a private folder of ours.
        for (const std::string& name : shared.Entries())
            EXPECT_EQ(name.rfind(prefix + "run-", 0), std::string::npos) << "left behind: " << name;
        // The next row creates the same names with O_EXCL, so they have to be gone by then.
        for (const std::string& block : blocks)
            unlink(block.c_str());
    }
}

TEST_F(EngineCtlTest, AfterTheEngineIsKilledTheNextStartCleansUp)
{
    pid_t console = -1, engine = -1;
    ASSERT_NO_FATAL_FAILURE(StartHeldEngine(&console, &engine));
    // SIGKILL cannot be caught, so neither side gets to clean up. The engine is not a child of
    // this process and cannot be waited for here.
    kill(engine, SIGKILL);
    KillConsole(console);

    ExpectTheNextSessionStartsAndStops();
    ExpectNothingLeftBehind();
}

TEST_F(EngineCtlTest, AfterTheConsoleIsKilledTheNextStartEndsTheStaleEngine)
{
    pid_t console = -1, stale = -1;
    ASSERT_NO_FATAL_FAILURE(StartHeldEngine(&console, &stale));
    KillConsole(console);
    // Without this check the test could pass with an engine that had already ended along with its
    // console.
    ASSERT_TRUE(ProcessAlive(stale)) << "an engine outlives its console";

    const ToolRun run = ExpectTheNextSessionStartsAndStops();
    EXPECT_NE(run.err.find("stale engine"), std::string::npos) << run.err;
    EXPECT_FALSE(ProcessAlive(stale));
    ExpectNothingLeftBehind();
}

TEST_F(EngineCtlTest, AStaleEngineThatCannotAnswerIsStoppedThroughItsPidFile)
{
    pid_t console = -1, stale = -1;
    ASSERT_NO_FATAL_FAILURE(StartHeldEngine(&console, &stale));
    KillConsole(console);
    // A hung engine: it never sees its terminate event.
    kill(stale, SIGSTOP);

    // A stopped process handles no event and no message, but SIGKILL still ends it, so the next
    // start can succeed without the engine's help.
    ExpectTheNextSessionStartsAndStops();
    EXPECT_FALSE(ProcessAlive(stale));
    ExpectNothingLeftBehind();
}

// The console's side of a running engine as the watch sees it: a held session that opened
// DrivexV, and levels written into the block here as the console's tick writes them. The block
// is mapped by its path: the platform layer keeps the runtime folder of the first test that ran
// in this process, and every test has its own.
class EngineWatchTest : public EngineCtlTest {
protected:
    void TearDown() override
    {
        // m_levels is null when the test failed before the block was mapped.
        if (m_levels != nullptr)
            munmap(m_levels, ENGINE_MAPPED_SIZE);
        EngineCtlTest::TearDown();
    }
    void StartOpenedEngine()
    {
        std::string out;
        m_console = RunInBackground({"start", "open", "hold"}, "holding", &out);
        ASSERT_GT(m_console, 0) << out;
        m_engine = static_cast<pid_t>(FieldOf(LineStarting(out, "start "), "pid"));
        ASSERT_GT(m_engine, 0) << out;
        ASSERT_EQ(FieldOf(LineStarting(out, "open "), "result"), 1) << out;
        const std::string block =
            m_runtime + "/brevantor-" + std::to_string(getuid()) + "-" + ENGINE_MAP_NAME + "_" + m_tag + ".shm";
        // A writable shared mapping needs the file open for both reading and writing.
        const int fd = open(block.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << block << ": " << std::strerror(errno);
        void* mapped = mmap(nullptr, ENGINE_MAPPED_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The mapping stays valid after its descriptor is closed.
        close(fd);
        ASSERT_NE(mapped, MAP_FAILED) << std::strerror(errno);
        m_levels = static_cast<uint8_t*>(mapped);
    }
    // Starts the watch and waits for its first frame.
    void StartWatch(const std::vector<std::string>& args)
    {
        // The frame 0 line means that the watch has taken its starting levels. A level written
        // before that would be part of frame 0 and not give a frame 1.
        std::string out;
        m_watch = RunInBackground(args, "frame 0 ", &out);
        ASSERT_GT(m_watch, 0) << out;
        // Has to be taken now: m_runs still numbers the watch's file, and the next Run moves it
        // on.
        m_watchOut = m_folder + "/bg" + std::to_string(m_runs);
    }
    // Slots count from 1 to 512, so slot 1 is byte 0. Slots not named keep their level. There is
    // no range check: another number would write outside the levels.
    void SendFrame(const std::vector<std::pair<int, uint8_t>>& slots)
    {
        for (const auto& [slot, level] : slots)
            m_levels[slot - 1] = level;
    }
    // The watch's line of frame n once printed (waits up to 10 s), without its time.
    std::string FrameLine(int n)
    {
        // The space and "t=" after the number keep frame 1 from matching the line of frame 12.
        const std::string prefix = "frame " + std::to_string(n) + " t=";
        for (int i = 0; i < 1000; ++i) {
            const std::string line = LineStarting(ReadFile(m_watchOut), prefix);
            if (!line.empty()) {
                // Skips the time, which differs from run to run: "frame 3 t=41.2 1=0" becomes
                // "frame 3 1=0". A frame without slots has no space after the time and gives just
                // "frame 3".
                const std::size_t after = line.find(' ', prefix.size());
                return "frame " + std::to_string(n) + (after == std::string::npos ? "" : line.substr(after));
            }
            platform::SleepMicros(10000);
        }
        // Returned in place of the line, so that the comparison in the test fails and shows all
        // that the watch printed.
        return "no frame " + std::to_string(n) + " in: " + ReadFile(m_watchOut);
    }
    // The watch's exit code once it ended (waits up to 10 s), or -1.
    int WatchExitCode()
    {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(m_watch, &status, WNOHANG) == m_watch) {
                // waitpid has reaped the watch, so TearDown must not signal its pid again.
                std::erase(m_background, m_watch);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            platform::SleepMicros(10000);
        }
        return -1;
    }

    pid_t m_console = -1, m_engine = -1, m_watch = -1;
    std::string m_watchOut;
    uint8_t* m_levels = nullptr;  // the block's levels, at its start
};

TEST_F(EngineWatchTest, EachNewFrameGivesOneLineWithTheSlotsThatChangedUntilTheEngineEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartOpenedEngine());
    // Written before the watch starts, so it belongs to the levels found and shows up in frame 0.
    SendFrame({{1, 40}});
    ASSERT_NO_FATAL_FAILURE(StartWatch({"watch"}));
    EXPECT_EQ(FrameLine(0), "frame 0 1=40") << "the levels found, against a dark frame";
    const struct {
        std::vector<std::pair<int, uint8_t>> slots;
        const char* line;
    } frames[] = {
        {{{1, 255}}, "frame 1 1=255"},       {{{2, 128}, {512, 7}}, "frame 2 2=128 512=7"},
        {{{1, 0}, {2, 128}}, "frame 3 1=0"}, {{{1, 0}}, nullptr},  // the same levels again: no line
        {{{3, 1}}, "frame 4 3=1"},
    };
    // The loop waits for a frame's line before writing the next one, so two writes cannot merge
    // into one frame. The row that repeats its levels has no line to wait for; that the next frame
    // is number 4 and not 5 shows it was not counted.
    for (const auto& frame : frames) {
        SendFrame(frame.slots);
        if (frame.line) {
            // Skips the six characters of "frame ", so atoi reads the frame number from the
            // expected line.
            EXPECT_EQ(FrameLine(std::atoi(frame.line + 6)), frame.line);
        }
    }
    EXPECT_EQ(LineStarting(ReadFile(m_watchOut), "watching "), "watching pid=" + std::to_string(m_engine));
    // A second enginectl that started no engine: it reaches the event by its name alone.
    const ToolRun terminate = Run({"terminate"});
    EXPECT_EQ(terminate.out, "terminate set=1\n") << terminate.err;
    EXPECT_EQ(WatchExitCode(), 3);
    const std::string out = ReadFile(m_watchOut);
    EXPECT_TRUE(out.ends_with("\nend engine\n")) << out;
    EXPECT_TRUE(LineStarting(out, "frame 5 ").empty()) << out;
}

TEST_F(EngineWatchTest, FramesTheEngineSkippedAreShownAsTheirCountGrows)
{
    ASSERT_NO_FATAL_FAILURE(StartOpenedEngine());
    ASSERT_NO_FATAL_FAILURE(StartWatch({"watch"}));
    // The mapping begins at the start of the block, so the field's offset in EngineSharedBlock
    // leads straight to the counter.
    auto* skipped = reinterpret_cast<uint32_t*>(m_levels + offsetof(EngineSharedBlock, framesSkipped));
    // The step from 1 to 3 shows that the watch prints the total and not the increase, which would
    // be 2.
    for (uint32_t count : {1u, 3u}) {
        // The watch reads this word from another process, so it is stored in one piece.
        std::atomic_ref<uint32_t>(*skipped).store(count);
        const std::string prefix = "skipped " + std::to_string(count) + " t=";
        std::string line;
        for (int i = 0; i < 1000 && line.empty(); ++i) {
            line = LineStarting(ReadFile(m_watchOut), prefix);
            if (line.empty())
                platform::SleepMicros(10000);
        }
        EXPECT_FALSE(line.empty()) << ReadFile(m_watchOut);
    }
    kill(m_watch, SIGINT);
    EXPECT_EQ(WatchExitCode(), 0);
}

TEST_F(EngineWatchTest, WithAllEveryLevelIsPrintedAndASignalEndsTheWatchThroughAReadOnlyMapping)
{
    ASSERT_NO_FATAL_FAILURE(StartOpenedEngine());
    ASSERT_NO_FATAL_FAILURE(StartWatch({"watch", "--all", "--poll-us", "500"}));
    SendFrame({{1, 9}, {512, 200}});
    std::istringstream line(FrameLine(1));
    std::vector<std::string> words{std::istream_iterator<std::string>(line), {}};
    // The words "frame" and "1" come before the 512 levels, 514 in all. That puts slot 1 at index
    // 2, slot 2 at index 3 and slot 512 at the end.
    ASSERT_EQ(words.size(), 2u + ENGINE_CHANNEL_COUNT);
    EXPECT_EQ(words[2], "9");
    EXPECT_EQ(words[3], "0");
    EXPECT_EQ(words.back(), "200");
    // The watch can read the block and nothing more.
    std::string mapping;
    std::istringstream maps(ReadFile("/proc/" + std::to_string(m_watch) + "/maps"));
    for (std::string row; std::getline(maps, row);)
        if (row.find(ENGINE_MAP_NAME) != std::string::npos)
            mapping = row;
    // A row of maps reads "addresses permissions offset ...", so the four characters after the
    // first space are the permissions. "r--s" is a shared mapping that can be read but neither
    // written nor executed.
    EXPECT_EQ(mapping.substr(mapping.find(' ') + 1, 4), "r--s") << mapping;
    kill(m_watch, SIGINT);
    EXPECT_EQ(WatchExitCode(), 0);
    EXPECT_NE(ReadFile(m_watchOut).find("\nend signal\n"), std::string::npos) << ReadFile(m_watchOut);
    EXPECT_TRUE(ProcessAlive(m_engine)) << "the watch leaves the engine alone";
}

TEST_F(EngineCtlTest, AWatchWithNothingToWatchOrBadArgumentsEndsAtOnceWithItsCode)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } rows[] = {
        {"no engine link", {"watch"}, 4, "enginectl: watch: no engine link to watch: "},
        {"poll interval too short", {"watch", "--poll-us", "5"}, 2, "usage: enginectl watch"},
        {"unknown word", {"watch", "--every"}, 2, "usage: enginectl watch"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ToolRun run = Run(row.args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
