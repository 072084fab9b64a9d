#pragma once
// The console's side of one engine under test: a private site (its own object names, runtime
// folder, user store and settings folder, so that tests run side by side), the shared block and
// its four events, and the engine program started in it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engines/common/contract/EngineSharedBlock.h"
#include "toolshared/InterfaceSettings.h"
#include "engines/testsupport/TestProcess.h"
#include "platform/NamedEvent.h"
#include "platform/SharedMemory.h"

namespace enginetest {

class EngineTestSite {
public:
    ~EngineTestSite();

    // Makes the site's folder tree under /tmp and points this process's object names, runtime
    // folder and user store at it. Call before anything else of the platform layer runs.
    bool Prepare(const std::string& tag, std::string* error);
    const std::string& Folder() const { return m_folder; }
    // The settings folder the engines read (the user main folder's System/ApplData).
    std::string SettingsFolder() const { return m_folder + "/main" + SETTINGS_SUBFOLDER; }
    // Writes bytes as they stand (damaged records; anything but a whole good one).
    bool WriteSettingsFile(const std::string& name, const void* bytes, std::size_t size);
    // Saves a good record into a fresh settings file through the settings module.
    bool SaveSettings(const ArtNetInitRecord& record);
    bool SaveSettings(const SacnInitRecord& record);
    void RemoveSettingsFile(const std::string& name);
    // Puts a FIFO where the settings file name belongs (a reader must refuse it, not wait on it).
    bool PutFifoAsSettingsFile(const std::string& name);
    // The environment the engine needs to find the same site.
    std::vector<std::string> Environment() const;

    // Creates the shared block and its events, as the console does before it starts an engine.
    bool CreateLink(std::string* error);
    // Starts the engine program (a name in the build's program folder), inside wrapper when
    // given (for example the command prefix that enters a network namespace).
    bool StartEngine(const std::string& program, const std::vector<std::string>& wrapper, std::string* error);
    // One command: the answer, or nothing when the engine gave none within timeoutMs.
    std::optional<int32_t> Command(int32_t command, int timeoutMs = 5000);
    // INIT twice as the console's start does, with normal priorities.
    bool Initialise();
    // Writes one frame of levels and sets SENDDMX.
    void SendFrame(const std::vector<uint8_t>& levels);
    EngineSharedBlock& Block() { return *m_block.As<EngineSharedBlock>(); }
    // SHOW_INFO, then the line the engine logs in place of the info dialog (info text, driver
    // text and status); empty when none came within timeoutMs.
    std::string ShowInfo(int timeoutMs = 5000);
    // QUIT, then the engine's exit code (-1 when it did not end in time).
    int Quit(int timeoutMs = 5000);
    std::string EngineLog() const { return m_engine.Log(); }

private:
    std::string m_folder;
    std::string m_objectNamespace;
    platform::SharedMemory m_block;
    std::array<platform::NamedEvent, ENGINE_EVENT_COUNT> m_events;
    uint32_t m_sequence = 0;
    TestProcess m_engine;
};

// The folder of the built programs.
std::string ProgramFolder();

// A frame whose every slot differs from its neighbours: any shift or loss shows.
std::vector<uint8_t> DistinctLevels(int seed);

}  // namespace enginetest
