#pragma once
// The upgrade chain: the record converters (pure functions of bytes), the six show-file stages,
// the old show folder's steps and the dispatcher that runs them from a show's version index.
//
// Every stage reads the show file section by section, checks each header's name against the
// stage's order, and writes the new layout into <AutoSave>/<name>.bvw; only a whole new file
// replaces the show, atomically (a temporary file beside the show, fsync, rename). A count above
// a stage's capacity or a file shorter than its counts fails the stage with the show unchanged;
// the partial file stays in AutoSave. Each step stamps the version whose layout the file then
// has, so a stopped chain is refused as old and resumes where it stopped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Showlift/OldShowRecords.h"
#include "Showlift/ShowliftFrame.h"

namespace showlift {

// ---- Record converters: in and out are whole records; out is written whole.
void ConvertCue4688To4764(const uint8_t* in, uint8_t* out);
void CleanCue4764(const uint8_t* in, uint8_t* out);
// Without the time groups, which ApplyChannelTimes adds.
void ConvertCue4764To9632(const uint8_t* in, uint8_t* out);
void ConvertCue9632To9636(const uint8_t* in, uint8_t* out);
void ConvertSubMasterPage4258To8596(const uint8_t* in, uint8_t* out);
void ConvertIndependents2128To4256(const uint8_t* in, uint8_t* out);
// Both texts rewritten as "<text>\v<number + 1>\r\n", their numbers set to 0 (1700 bytes).
void RewriteSetupShowTexts(const uint8_t* in, uint8_t* out);
void ConvertSetupShow1700To1712(const uint8_t* in, uint8_t* out);
void ConvertAutoOnlyCue152To168(const uint8_t* in, uint8_t* out);
void CleanAutoOnlyCue168(const uint8_t* in, uint8_t* out);
// The layer channels payload (count and 128 entries) with its first count entries numbered.
void NumberLayerChannels(const uint8_t* in, uint8_t* out);
void ConvertPatch512x4To1024x8(const uint8_t* in, uint8_t* out);
void ConvertChannelStatesToInt32(const uint8_t* in, uint8_t* out);
// Folds into cue 9632 (index cueIndex of the list, previousNumber the number of the cue before
// it) the channel-time records that lead to it, at most 128 groups.
void ApplyChannelTimes(uint8_t* cue9632, int cueIndex, float previousNumber, const uint8_t* channelTimes,
                       std::size_t channelTimeCount);
// The device cue of stage 6 for a current cue.
void MakeDeviceCueFromCue(const uint8_t* cue9636, uint8_t* deviceCue);
// Converts every nonzero percent level to 0..255, rounded to nearest.
uint8_t PercentToDmx(uint8_t percent);
// Old effect (1106 bytes) to the current 1236.
void ConvertEffect1106To1236(const uint8_t* in, uint8_t* out);

// The library's own "ConnectBuffer" block that the last stage installs.
const std::array<uint8_t, 384>& LibraryConnectBlock();

// ---- Stages.
struct StageFileSet {
    std::string showFile;  // file-system paths
    std::string tempFile;
};
// The two files of a stage for show name (without extension); false when a path does not fit.
bool MakeStageFileSet(const SetupFoldersNVX& folders, std::string_view name, StageFileSet& files);

int ConvertShowStage1(const SetupFoldersNVX& folders, std::string_view name);
int ConvertShowStage2(const SetupFoldersNVX& folders, std::string_view name);
int ConvertShowStage3(const SetupFoldersNVX& folders, std::string_view name);
int ConvertShowStage4(const SetupFoldersNVX& folders, std::string_view name);
int ConvertShowStage5(const SetupFoldersNVX& folders, std::string_view name);
int ConvertShowStage6(const SetupFoldersNVX& folders, std::string_view name);

// Writes version into the SysIdent of the stage file set's show file, in place (one write and
// fsync). 1/0.
int StampShowVersion(const SetupFoldersNVX& folders, std::string_view name, std::string_view version);

// ---- Old show folder.
int StampFolderSysIdent(std::string_view folder);
// The percent levels as 0..255 in two parts, so that a stopped chain never converts them twice: the
// stage writes each converted file beside its own (<file>.dmx; an earlier uncommitted stage is
// dropped first), the commit renames every staged file over its own. The chain commits only once
// the folder carries its stamp, and step E commits what a stop left staged; until then a folder
// keeps its percent levels and its old version, and the chain runs again from its entry.
int StageFolderLevelsToDmx(std::string_view folder);
int CommitFolderLevels(std::string_view folder);
// Both parts at once.
int ConvertFolderLevelsToDmx(std::string_view folder);
int ConvertShowFolderToFile(const SetupFoldersNVX& folders, std::string_view name);
// The version text step E writes into the show file.
inline constexpr char FOLDER_FILE_VERSION[] = "2.0.2.5";
inline constexpr char FOLDER_STAMP_VERSION[] = "2.0.2.3";

// ---- Dispatcher.
int UpgradeShow(const SetupFoldersNVX& folders, std::string_view name, int versionIndex);
int ImportShow(const SetupFoldersNVX& folders, std::string_view showPath);
int UpgradeAllShows(const SetupFoldersNVX& folders);

// Capacities the stages hold counts to.
inline constexpr uint32_t CAP_CUES = 4096;
inline constexpr uint32_t CAP_GROUPS = 512;
inline constexpr uint32_t CAP_EFFECTS = 256;
inline constexpr uint32_t CAP_SUBMASTER_PAGES = 512;
inline constexpr uint32_t CAP_CHANNEL_TIMES = 4096;
inline constexpr uint32_t CAP_VIRTUAL_SEQS = 65;
inline constexpr uint32_t CAP_RGB_RECORDS = 128;
inline constexpr uint32_t CAP_AUTO_ONLY_CUES = 4096;
inline constexpr uint32_t CAP_OSC_MESSAGES = 512;

}  // namespace showlift
