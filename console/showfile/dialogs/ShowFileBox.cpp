/*
 * Finds Panelkit's file box and its three answer functions by export name on each call, runs the
 * box and copies what was chosen into the caller's struct. RunShowFileBox is the same call with
 * the show filter and extension filled in.
 */
#include "console/showfile/dialogs/ShowFileBox.h"

#include "console/prompts/PanelkitLink.h"
#include "platform/TextCodec.h"
#include "ui/WindowHandle.h"

#include <cstdint>

namespace {

// The literal's own closing NUL follows the one after "*.bvw", so the list of pairs ends with an
// empty text.
constexpr char SHOW_FILE_FILTER[] = "Brevantor Show (*.bvw)\0*.bvw\0";
constexpr int FILE_BOX_CHOSEN = 1;

}  // namespace

bool RunFileBox(wxWindow* owner, ShowFileBoxKind kind, const FileBoxSpec& spec, const std::string& startFolder,
                ChosenShowFile& chosen)
{
    using FileBoxFn = int (*)(uint32_t, const char*, const char*, int, const char*, const char*, const char*);
    using FileTextFn = const char* (*)();
    auto box = reinterpret_cast<FileBoxFn>(
        PanelkitExport(kind == ShowFileBoxKind::Save ? "QZSYS_SaveFileBox" : "QZSYS_OpenFileBox"));
    auto fileTitle = reinterpret_cast<FileTextFn>(PanelkitExport("QZSYS_GetFileTitle"));
    auto folder = reinterpret_cast<FileTextFn>(PanelkitExport("QZSYS_GetFileDir"));
    auto path = reinterpret_cast<FileTextFn>(PanelkitExport("QZSYS_GetFilePath"));
    // Checked before the box opens: with one export missing it returns false, no box appears and
    // chosen stays untouched.
    if (!box || !fileTitle || !folder || !path)
        return false;
    const std::string start = platform::Utf8ToCp1252(startFolder);
    if (box(ui::HandleOf(owner), spec.title, spec.filter, 1, start.c_str(), spec.initialName, spec.extension) !=
        FILE_BOX_CHOSEN)
        return false;
    chosen = {fileTitle(), folder(), path()};
    return true;
}

bool RunShowFileBox(wxWindow* owner, ShowFileBoxKind kind, const char* title, const std::string& startFolder,
                    ChosenShowFile& chosen)
{
    return RunFileBox(owner, kind, {title, SHOW_FILE_FILTER, nullptr, "bvw"}, startFolder, chosen);
}
