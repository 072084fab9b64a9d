/*
 * Builds what the console needs for its run in a fixed order and undoes part of it at the release.
 * Showlift is loaded before LoadProgramSetup asks it for the file's layout, and the record is
 * filled before the help settings and working names are taken from it. g_midiStarted carries the
 * outcome of the engine's start over to the release, which stops the engine only when it is set.
 */
#include "console/sysinit/ApplicationEnvironment.h"

#include <string>

#include "console/records/ShowObject.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/setup/MidiEngineLink.h"
#include "console/sysinit/ProgramSetup.h"
#include "console/sysinit/ShowliftLink.h"
#include "console/sysinit/SystemChecks.h"
#include "platform/TextCodec.h"

namespace {

bool g_midiStarted = false;

// The Documents folder as a record text: empty when it has no Windows-1252 form.
std::string DocumentsFolderText()
{
    const std::string utf8 = CurrentSystemProbes().documentsFolder();
    if (utf8.empty())
        return {};
    const std::string text = platform::Utf8ToCp1252(utf8);
    // A character without a Windows-1252 form changes on the way there and back, so the texts
    // differ and no altered path is passed on.
    return platform::Cp1252ToUtf8(text) == utf8 ? text : std::string();
}

ConsoleWindow FrameWindow()
{
    if (DesktopFrame == nullptr)
        return nullptr;
    return reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(ui::HandleOf(DesktopFrame)));
}

}  // namespace

MidiEngineLink& ConsoleMidiEngine()
{
    static MidiEngineLink link;
    return link;
}

bool MidiEngineStarted()
{
    return g_midiStarted;
}

int CreateApplicationEnvironment(DesktopValues& desktop)
{
    if (!CheckSystemVersion())
        return 0;
    ShowTableAreas& areas = GlobalShowTableAreas();
    if (areas.cues == nullptr && !AllocateShowTableAreas(areas)) {
        ReleaseApplicationEnvironment(0);
        return 0;
    }
    MidiEngineLink& midi = ConsoleMidiEngine();
    if (!midi.KillStaleMidiEngine())
        return 0;
    // A console started without its MIDI engine (the operator agreed at the device count) runs
    // without one: starting it would only fail the whole start.
    if (desktop.MidiAvailable != 0 && !midi.Running()) {
        // Cleared first, so that after a failed start the release has no engine to stop.
        g_midiStarted = false;
        if (!midi.StartMidiEngine(FrameWindow()))
            return 0;
        g_midiStarted = true;
    }
    std::string error;
    // The result is not tested here: without the library the Showlift calls return 0, so the
    // version check at the end fails at the latest.
    EnsureShowliftLoaded(&error);
    if (LoadProgramSetup() == 0)
        return 0;
    TakeHelpSettings(desktop);
    if (CopyWorkingNamesIn(DocumentsFolderText()) == 0)
        return 0;
    SetupFolderTrees& trees = ConsoleSetupFolders();
    trees.CurrentSetupFolders =
        (desktop.StartOptions & START_OPTION_WINDOWS_PATHS) ? &trees.SetupFoldersAlt : &trees.SetupFoldersMain;
    return ShowliftVerifyMainVersion(&trees.SetupFoldersMain) != 0 ? 1 : 0;
}

int ReleaseApplicationEnvironment(int result)
{
    FreeShowTableAreas(GlobalShowTableAreas());
    return result;
}

int ReleaseApplicationEnvironmentAndMidi()
{
    ReleaseApplicationEnvironment(1);
    if (!g_midiStarted)
        return 1;
    // Cleared before the stop, so a second release does not try it again, even when this one
    // fails.
    g_midiStarted = false;
    return ConsoleMidiEngine().StopMidiEngine() ? 1 : 0;
}
