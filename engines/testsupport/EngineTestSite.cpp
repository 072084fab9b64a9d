/*
 * Plays the console's side towards an engine process under test. Prepare makes the folders and the
 * environment, CreateLink the shared block and events, StartEngine the process; commands and
 * frames then go through the block, each announced by an event. Initialise, ShowInfo, Quit and the
 * destructor all send their requests through Command and so share its running number. The link
 * must stand before the first command, since Command writes to the block at once.
 */
#include "engines/testsupport/EngineTestSite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/TestFolders.h"
#include "platform/LastError.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"

namespace enginetest {
namespace {

// The platform layer settles its runtime folder once per process, so every site of a test
// program shares one, removed when the program ends.
const std::string& ProcessRuntimeFolder()
{
    // Never destroyed, so that the removal at exit still finds the name.
    static const std::string& folder = *new std::string(MakeTempFolder("engine-run"));
    // A static's initialiser runs once, so the removal is registered once, however many sites ask
    // for the folder.
    static const bool removedAtExit = !folder.empty() && std::atexit([] { RemoveTree(folder); }) == 0;
    (void)removedAtExit;
    return folder;
}

}  // namespace

EngineTestSite::~EngineTestSite()
{
    // The engine is told to quit without waiting for a reply, gets 3 s to go and is then stopped
    // with signal 9. Only after that are the events, the block and the folder with its log taken
    // away.
    if (m_engine.Running()) {
        Command(ENGINE_CMD_QUIT, 0);
        if (m_engine.WaitExit(3000) < 0)
            m_engine.Stop(9);
    }
    for (auto& e : m_events)
        e.Close();
    m_block.Close();
    RemoveTree(m_folder);
}

bool EngineTestSite::Prepare(const std::string& tag, std::string* error)
{
    m_folder = MakeTempFolder(tag);
    if (m_folder.empty()) {
        if (error)
            *error = "cannot make a test folder under /tmp";
        return false;
    }
    std::error_code failed;
    std::filesystem::create_directories(SettingsFolder(), failed);
    if (failed || ProcessRuntimeFolder().empty()) {
        if (error)
            *error = "cannot make " + SettingsFolder() + ": " + failed.message();
        return false;
    }
    // The process id keeps test programs running side by side apart, the counter the sites within
    // one: process 4711 gets t4711_0, then t4711_1.
    static std::atomic<int> sites{0};
    m_objectNamespace = "t" + std::to_string(getpid()) + "_" + std::to_string(sites++);
    // Set before the registry calls below, which are to write to this site's user.reg. The
    // variables belong to the whole process, so a second site's Prepare replaces them; Environment
    // builds its list from the members and keeps naming this site's own.
    setenv("BREVANTOR_OBJECT_NAMESPACE", m_objectNamespace.c_str(), 1);
    setenv("BREVANTOR_RUNTIME_DIR", ProcessRuntimeFolder().c_str(), 1);
    setenv("BREVANTOR_USER_REG", (m_folder + "/user.reg").c_str(), 1);

    using platform::RegistryStore;
    std::string key;
    const std::optional<platform::RegHive> hive = platform::SplitRegistryPath(USER_MAIN_FOLDER_PATH, key);
    if (!hive || RegistryStore::CreateKey(*hive, key) != platform::RegResult::Ok ||
        RegistryStore::WriteValue(*hive, key, USER_MAIN_FOLDER_VALUE,
                                  platform::RegValue::FromString(m_folder + "/main")) != platform::RegResult::Ok) {
        if (error)
            *error = "cannot write " + std::string(USER_MAIN_FOLDER_VALUE) + " into the test's user store";
        return false;
    }
    return true;
}

bool EngineTestSite::WriteSettingsFile(const std::string& name, const void* bytes, std::size_t size)
{
    RemoveSettingsFile(name);  // whatever stood there, a FIFO included
    std::ofstream out(SettingsFolder() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// A good record goes in as a configurator saves it, through the settings module, into a fresh file.
bool EngineTestSite::SaveSettings(const ArtNetInitRecord& record)
{
    RemoveSettingsFile(ARTNET_INIT_FILE_NAME);
    std::string error;
    if (WriteArtNetInitFile(SettingsFolder() + "/" + ARTNET_INIT_FILE_NAME, record, error))
        return true;
    ADD_FAILURE() << error;
    return false;
}

bool EngineTestSite::SaveSettings(const SacnInitRecord& record)
{
    RemoveSettingsFile(SACN_INIT_FILE_NAME);
    std::string error;
    if (WriteSacnInitFile(SettingsFolder() + "/" + SACN_INIT_FILE_NAME, record, error))
        return true;
    ADD_FAILURE() << error;
    return false;
}

void EngineTestSite::RemoveSettingsFile(const std::string& name)
{
    ::unlink((SettingsFolder() + "/" + name).c_str());
}

// A plain blocking open of a FIFO for reading waits until a writer comes, so this stands for a
// settings file that never answers.
bool EngineTestSite::PutFifoAsSettingsFile(const std::string& name)
{
    RemoveSettingsFile(name);
    return ::mkfifo((SettingsFolder() + "/" + name).c_str(), 0600) == 0;
}

std::vector<std::string> EngineTestSite::Environment() const
{
    return {"BREVANTOR_OBJECT_NAMESPACE=" + m_objectNamespace, "BREVANTOR_RUNTIME_DIR=" + ProcessRuntimeFolder(),
            "BREVANTOR_USER_REG=" + m_folder + "/user.reg"};
}

bool EngineTestSite::CreateLink(std::string* error)
{
    if (!m_block.Create(EngineObjectName(ENGINE_MAP_NAME), ENGINE_MAP_SIZE)) {
        if (error)
            *error = "cannot create the engine shared block: " + platform::LastErrorText();
        return false;
    }
    for (int i = 0; i < ENGINE_EVENT_COUNT; ++i) {
        if (!m_events[i].Create(EngineObjectName(ENGINE_EVENT_NAMES[i]))) {
            if (error)
                *error = std::string("cannot create ") + ENGINE_EVENT_NAMES[i] + ": " + platform::LastErrorText();
            return false;
        }
    }
    return true;
}

bool EngineTestSite::StartEngine(const std::string& program, const std::vector<std::string>& wrapper,
                                 std::string* error)
{
    std::vector<std::string> args = wrapper;
    args.push_back(ProgramFolder() + "/" + program);
    // The engine's own children and log lines stay with the site.
    return m_engine.Start(args, m_folder + "/" + program + ".log", Environment(), error);
}

// Numbers the command, wakes the engine and waits for the reply with the same number; a late reply
// to an older command is passed over. Gives nullopt when the time runs out. With timeoutMs 0 the
// command still goes out, but its reply is not waited for.
std::optional<int32_t> EngineTestSite::Command(int32_t command, int timeoutMs)
{
    EngineSharedBlock& block = Block();
    // A reply signalled for an earlier command would otherwise end the first wait at once.
    m_events[ENGINE_EVENT_OPREPLY].Reset();
    const uint32_t sequence = ++m_sequence;
    // The number goes in before the command, both with release order: an engine that reads the
    // command with acquire order also sees its number.
    __atomic_store_n(&block.commandSequence, sequence, __ATOMIC_RELEASE);
    __atomic_store_n(&block.command, command, __ATOMIC_RELEASE);
    m_events[ENGINE_EVENT_COMMAND].Set();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Measured against the fixed deadline, so passed-over replies do not lengthen the wait:
        // after one at 100 ms of 3000, 2900 remain.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!m_events[ENGINE_EVENT_OPREPLY].Wait(static_cast<int>(std::max<int64_t>(0, left.count()))))
            return std::nullopt;
        if (__atomic_load_n(&block.replySequence, __ATOMIC_ACQUIRE) == sequence)
            return __atomic_load_n(&block.result, __ATOMIC_ACQUIRE);
    }
}

bool EngineTestSite::Initialise()
{
    EngineSharedBlock& block = Block();
    // Both INITs must be answered with 1; a timeout counts as 0. The fields are written anew for
    // the second, whatever the first left in the block.
    for (int round = 0; round < 2; ++round) {
        block.parameter = 0x20;  // normal priority class
        block.mainThreadPriority = 0;
        block.outputThreadPriority = 0;
        block.screenSizeClass = 0;
        if (Command(ENGINE_CMD_INIT).value_or(0) != 1)
            return false;
    }
    return true;
}

void EngineTestSite::SendFrame(const std::vector<uint8_t>& levels)
{
    // Copies no more than the block holds. A shorter vector leaves the remaining levels as they
    // stood in the block.
    std::memcpy(Block().levels, levels.data(), std::min<std::size_t>(levels.size(), sizeof Block().levels));
    m_events[ENGINE_EVENT_SENDDMX].Set();
}

std::string EngineTestSite::ShowInfo(int timeoutMs)
{
    const auto countLines = [&] {
        const std::string log = m_engine.Log();
        std::size_t n = 0;
        for (std::size_t at = log.find("Relaybase:"); at != std::string::npos; at = log.find("Relaybase:", at + 1))
            ++n;
        return n;
    };
    // Counted before the command goes out; afterwards the new line might be in the count already
    // and the loop would wait in vain.
    const std::size_t before = countLines();
    Command(ENGINE_CMD_SHOW_INFO, 0);  // no reply: the dialog is modal
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (countLines() == before) {
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read afresh, to cut out the last such line. If its line end is not written yet, find gives
    // npos and substr stops at the end of the log.
    const std::string log = m_engine.Log();
    const std::size_t last = log.rfind("Relaybase:");
    return log.substr(last, log.find('\n', last) - last);
}

int EngineTestSite::Quit(int timeoutMs)
{
    Command(ENGINE_CMD_QUIT, 0);
    return m_engine.WaitExit(timeoutMs);
}

std::string ProgramFolder()
{
    return BuiltProgramFolder();
}

std::vector<uint8_t> DistinctLevels(int seed)
{
    std::vector<uint8_t> levels(512);
    // 37 is odd, so any 256 neighbouring levels all differ, and the pattern then repeats. Seed 0
    // starts 1, 38, 75 and seed 1 starts 12, 49, 86, so a shifted frame or one from the other seed
    // shows up.
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint8_t>((i * 37 + seed * 11 + 1) % 256);
    return levels;
}

}  // namespace enginetest
