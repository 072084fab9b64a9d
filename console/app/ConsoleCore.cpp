#include "console/app/ConsoleCore.h"

#include "console/core/DevicePlayback.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"

#include <cstring>

ConsoleCore::ConsoleCore(ConsoleStore& store, LiveOutputState& live, ShowTableAreas& areas, std::string versionText,
                         WorkerServices services)
    : m_store(store), m_live(live), m_areas(areas), m_versionText(std::move(versionText)), m_transport(live, store),
      m_clock(m_transport), m_workers(std::make_unique<ConsoleWorkerThreads>(m_clock, services))
{
}

ConsoleCore::~ConsoleCore()
{
    if (m_workers->Running())
        m_workers->Stop();
    m_approachClock.Stop();
    if (m_engineAttached)
        m_engineSink.Detach();
    DropShow();
}

void ConsoleCore::HandFramesToEngine()
{
    if (m_engineAttached)
        return;
    m_engineSink.Attach(m_clock.FrameOutput());
    m_engineAttached = true;
}

// The transport lets go of the show; its table pointers are dropped without touching the tables,
// which the system release may already have handed back.
void ConsoleCore::DropShow()
{
    m_transport.AttachShow(nullptr);
    if (m_show)
        DetachShowTables(*m_show);
    m_show.reset();
}

bool ConsoleCore::OpenShowFile(const std::string& path, const SetupFoldersNVX* base, std::string& error)
{
    auto folders = std::make_unique<SetupFoldersNVX>();
    if (base != nullptr)
        *folders = *base;
    else
        std::memset(folders.get(), 0, sizeof *folders);
    std::string name;
    if (!SetShowFilePath(path, *folders, name)) {
        error = "not a show file path: " + path;
        return false;
    }
    DropShow();
    if (m_areas.cues == nullptr) {
        error = "no show table areas";
        return false;
    }
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    if (CreateEmptyShow(*show, m_areas, nullptr, m_versionText.c_str()) != 1) {
        DetachShowTables(*show);
        error = "no empty show";
        return false;
    }
    PatchOneToOne(*show);
    ResetLiveStateForShow(m_live);
    ResetStoreForShow(m_store);
    if (ReadShowFile(*show, *folders, name) != 1) {
        ClearShowTables(*show);
        DetachShowTables(*show);
        error = "cannot read the show file " + path;
        return false;
    }
    InstallShowDevices(m_store, m_live, show->devices, show->deviceParkLevels, show->devicesState);
    m_show = std::move(show);
    m_transport.AttachShow(m_show.get());
    m_transport.ResetToFirstCue();
    return true;
}
