// The file and folder boxes: the toolkit's own choosers, owned by a mask layer of alpha 192 laid
// over the owner window, with their results kept in library buffers that the getters hand out.
// Texts cross as Windows-1252; a chosen path that has no Windows-1252 form or is longer than 260
// characters is refused like a cancel, never cut.
#include "syslib/Panelkit.h"
#include "syslib/PanelkitState.h"
#include "syslib/SystemFolders.h"

#include "platform/TextCodec.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace panelkit {

namespace {

constexpr int kBoxMaskAlpha = 192;

struct FileBoxResults {
    char name[kMaxPathChars + 1] = {};
    char path[kMaxPathChars + 1] = {};
    char title[kMaxPathChars + 1] = {};
    char folder[kMaxPathChars + 1] = {};
};

struct FolderBoxResults {
    char name[kMaxPathChars + 1] = {};
    char path[kMaxPathChars + 1] = {};
    char folder[kMaxPathChars + 1] = {};
};

FileBoxResults& FileResults()
{
    static FileBoxResults results;
    return results;
}

FolderBoxResults& FolderResults()
{
    static FolderBoxResults results;
    return results;
}

wxString FromText(const char* cp1252)
{
    return cp1252 ? wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252)) : wxString();
}

// The system form of a filter (description and pattern pairs, each terminated, the list ending with
// an empty text) as the toolkit's wildcard "description|pattern|...".
wxString WildcardOf(const char* filter)
{
    wxString wildcard;
    for (const char* p = filter; p && *p;) {
        const char* description = p;
        p += std::strlen(p) + 1;
        if (!*p)
            break;
        const char* pattern = p;
        p += std::strlen(p) + 1;
        if (!wildcard.empty())
            wildcard += "|";
        wildcard += FromText(description) + "|" + FromText(pattern);
    }
    return wildcard;
}

std::string LastPart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The Windows-1252 text of a chosen path; false when it has no such form or is too long.
bool ChosenText(const wxString& chosen, std::string& text)
{
    const wxScopedCharBuffer utf8 = chosen.ToUTF8();
    return !chosen.empty() && DiskNameToText(std::string_view(utf8.data(), utf8.length()), text) &&
           text.size() <= kMaxPathChars;
}

std::string StartFolder(const char* initialFolder)
{
    if (initialFolder && *initialFolder)
        return TextToDiskName(initialFolder);
    if (!Folders().profileFolder.empty())
        return Folders().profileFolder;
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

// Lays the box's mask layer over the owner; null when it cannot be made.
wxWindow* LayMask(PanelkitWindow owner)
{
    return ui::WindowFromHandle(CreateMaskLayer(owner, kBoxMaskAlpha));
}

int RunFileBox(bool save, PanelkitWindow owner, const char* title, const char* filter, int filterIndex,
               const char* initialFolder, const char* initialName, const char* defaultExtension)
{
    UI_ASSERT_THREAD();
    FileBoxResults& results = FileResults();
    results.name[0] = results.path[0] = '\0';
    if (!save)
        results.title[0] = results.folder[0] = '\0';
    wxWindow* mask = LayMask(owner);
    if (!mask)
        return FILEBOX_CANCELLED;
    const long style = save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxString chosen;
    {
        wxFileDialog box(mask, FromText(title), wxString::FromUTF8(StartFolder(initialFolder)), FromText(initialName),
                         WildcardOf(filter), style);
        box.SetFilterIndex(filterIndex > 0 ? filterIndex - 1 : 0);
        if (box.ShowModal() == wxID_OK)
            chosen = box.GetPath();
    }
    DestroyMaskLayer();
    // The default extension joins a saved name that has none of its own.
    if (save && !chosen.empty() && defaultExtension && *defaultExtension) {
        const wxString leaf = chosen.AfterLast('/');
        if (!leaf.Contains("."))
            chosen += "." + FromText(defaultExtension);
    }
    std::string path;
    if (!ChosenText(chosen, path)) {
        results.name[0] = results.path[0] = '\0';
        if (!save)
            results.title[0] = results.folder[0] = '\0';
        return FILEBOX_CANCELLED;
    }
    const std::string name = LastPart(path);
    const std::size_t dot = name.find_last_of('.');
    platform::CopyToField(results.path, sizeof results.path, path);
    platform::CopyToField(results.name, sizeof results.name, name);
    platform::CopyToField(results.title, sizeof results.title, dot == std::string::npos ? name : name.substr(0, dot));
    platform::CopyToField(results.folder, sizeof results.folder, FolderPart(path));
    return FILEBOX_CHOSEN;
}

int RunFolderBox(PanelkitWindow owner, const char* title, const char* startFolder)
{
    UI_ASSERT_THREAD();
    FolderBoxResults& results = FolderResults();
    results = FolderBoxResults{};
    wxWindow* mask = LayMask(owner);
    if (!mask)
        return FILEBOX_CANCELLED;
    const std::string start = startFolder ? TextToDiskName(startFolder) : std::string();
    struct stat st {};
    if (start.empty() || stat(start.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        DestroyMaskLayer();
        return FILEBOX_CANCELLED;
    }
    wxString chosen;
    {
        wxDirDialog box(mask, FromText(title), wxString::FromUTF8(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (box.ShowModal() == wxID_OK)
            chosen = box.GetPath();
    }
    DestroyMaskLayer();
    std::string path;
    if (!ChosenText(chosen, path))
        return FILEBOX_CANCELLED;
    platform::CopyToField(results.path, sizeof results.path, path);
    platform::CopyToField(results.name, sizeof results.name, LastPart(path));
    platform::CopyToField(results.folder, sizeof results.folder, FolderPart(path));
    return FILEBOX_CHOSEN;
}

template <class Fn> int Guarded(Fn&& fn)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Panelkit: %s\n", e.what());
    }
    DestroyMaskLayer();
    return FILEBOX_CANCELLED;
}

}  // namespace

}  // namespace panelkit

using namespace panelkit;

extern "C" {

int QZSYS_OpenFileBox(PanelkitWindow owner, const char* title, const char* filter, int filterIndex,
                      const char* initialFolder, const char* initialName, const char* defaultExtension)
{
    return Guarded([&] {
        return RunFileBox(false, owner, title, filter, filterIndex, initialFolder, initialName, defaultExtension);
    });
}

int QZSYS_SaveFileBox(PanelkitWindow owner, const char* title, const char* filter, int filterIndex,
                      const char* initialFolder, const char* initialName, const char* defaultExtension)
{
    return Guarded([&] {
        return RunFileBox(true, owner, title, filter, filterIndex, initialFolder, initialName, defaultExtension);
    });
}

const char* QZSYS_GetFileName()
{
    return FileResults().name;
}
const char* QZSYS_GetFilePath()
{
    return FileResults().path;
}
const char* QZSYS_GetFileTitle()
{
    return FileResults().title;
}
const char* QZSYS_GetFileDir()
{
    return FileResults().folder;
}

int QZSYS_BrowseFoldersBox(PanelkitWindow owner, const char* title, const char* startFolder)
{
    return Guarded([&] { return RunFolderBox(owner, title, startFolder); });
}

const char* QZSYS_GetBWFolderName()
{
    return FolderResults().name;
}
const char* QZSYS_GetBWFolderPath()
{
    return FolderResults().path;
}
const char* QZSYS_GetBWFolderDir()
{
    return FolderResults().folder;
}

}  // extern "C"
