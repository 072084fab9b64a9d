#pragma once
// Panelkit's file boxes for show files: "Brevantor Show (*.bvw)", default extension "bvw", started
// in a folder of the caller's.
#include <string>

class wxWindow;

enum class ShowFileBoxKind { Open, Save };

// What a box chose, Windows-1252 as Panelkit answers it.
struct ChosenShowFile {
    std::string title;   // the file's name without its extension
    std::string folder;  // the folder it is in
    std::string path;    // its full path
};

// A file box of any kind of file: its title and filter (Windows-1252, the filter as pairs of
// NUL-terminated texts), the name it starts with (null: none) and the extension it adds.
struct FileBoxSpec {
    const char* title;
    const char* filter;
    const char* initialName;
    const char* extension;
};
bool RunFileBox(wxWindow* owner, ShowFileBoxKind kind, const FileBoxSpec& spec, const std::string& startFolder,
                ChosenShowFile& chosen);

// Runs the box titled title (Windows-1252) over owner, started in startFolder (UTF-8); false when
// cancelled or when Panelkit is not loaded.
bool RunShowFileBox(wxWindow* owner, ShowFileBoxKind kind, const char* title, const std::string& startFolder,
                    ChosenShowFile& chosen);
