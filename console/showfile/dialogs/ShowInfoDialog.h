#pragma once
// "Show Info ...": a show's name, the three times of its identity, the time of its last save, its
// numbers of cues, groups, submaster pages and effects, and its free comment. For the current show
// the identity and the numbers come from memory (unsaved cues included) and the comment can be
// edited; the change reaches the file with the next save. For another show everything comes from its
// file, read without loading it, and the comment is read-only. A field whose value cannot be read
// keeps its template text.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/records/ShowObject.h"
#include "console/context/ConsoleContext.h"
#include "console/showfile/dialogs/ShowDialog.h"

// What the dialog reads and changes.
struct ShowInfoSite {
    ShowObject* show = nullptr;                     // the current show
    const SetupFoldersNVX* folders = nullptr;       // the folder set in force
    int32_t autoSave = 0;                           // the auto-save setting
    std::atomic<int32_t>* autoSaveArmed = nullptr;  // its live copy, armed again by a comment change
};

// The comment as the identity stores it: Windows-1252, at most SHOW_COMMENT_MAX_CHARS characters.
inline constexpr std::size_t SHOW_COMMENT_MAX_CHARS = 31;
std::string ShowCommentFromField(std::string_view utf8);

// The times and counts of the show file at path (Windows-1252) into the fields of dialog that show
// them (created, modified, last access, last save, cues, groups, sub pages, effects), with the
// file's identity (texts terminated) and last write handed out. False, the fields untouched, when
// the identity or the last write cannot be read; a count that cannot be read keeps its field.
bool FillShowFileFields(const ui::TemplateDialog& dialog, const ShowObject& show, const std::string& path,
                        SysIdent& identity, int64_t& lastWrite);

class CShowInfoDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    // currentShow: show the current show (1) or the show file named showName (Windows-1252) in the
    // shows folder (0).
    CShowInfoDialog(const StartupScreen& screen, const ShowInfoSite& site, bool currentShow,
                    std::string_view showName = {});

    void FillFromShow();
    void FillFromFile(std::string_view showName);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void SetControlClasses() override;

private:
    void ShowIdentity(const SysIdent& identity, int64_t lastWrite);

    ShowInfoSite m_site;
    bool m_currentShow;
    std::string m_showName;
};

// The context's OpenShowInfo: the dialog of the context's current show (nothing without one) in the
// folder set in force, made from screen's pack.
std::function<void(wxWindow* parent)> MakeShowInfoOpener(ConsoleContext& context, const StartupScreen& screen);
