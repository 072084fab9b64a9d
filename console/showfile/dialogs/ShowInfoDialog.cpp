/*
 * Shows a show's name, comment, times and object counts, read either from the show in memory or
 * from a show file found by name. OnInitDialog chooses the source, and both ways end in
 * ShowIdentity, which fills the texts and times. For the current show alone, closing the dialog
 * writes an edited comment back into the show. FillShowFileFields stands outside the class and
 * takes the dialog as an argument, so it can fill the same controls of another template dialog.
 */
#include "console/showfile/dialogs/ShowInfoDialog.h"

#include <wx/textctrl.h>

#include <cstring>

#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/showfile/ShowFileCounters.h"
#include "console/showfile/ShowPaths.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int CShowInfoDialog::TEMPLATE_ENTRY = IDD_SHOW_INFO_ENTRY;

namespace {

// Bold, on the button face, in the window text colour: the last save stands out.
constexpr int LAST_SAVE_TEXT_STYLE = TEXT_STYLE_KEEP_FONT | TEXT_STYLE_BOLD | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT;
static_assert(LAST_SAVE_TEXT_STYLE == 773);

// The title shows no more of the name than a comment holds.
constexpr std::size_t TITLE_MAX_CHARS = 31;

using CountReader = int (*)(const ShowObject&, const char*, uint32_t*);

struct CountField {
    int id;
    CountReader fromFile;
};
// FillFromShow pairs its own array of counts with these rows by index, so the order here (cues,
// groups, sub pages, effects) must match the order there.
constexpr CountField COUNT_FIELDS[] = {
    {IDC_SHOW_INFO_CUES, ReadShowFileCueCount},
    {IDC_SHOW_INFO_GROUPS, ReadShowFileGroupCount},
    {IDC_SHOW_INFO_SUB_PAGES, ReadShowFileSubPageCount},
    {IDC_SHOW_INFO_EFFECTS, ReadShowFileEffectCount},
};

}  // namespace

// The result holds no NUL and at most SHOW_COMMENT_MAX_CHARS bytes; OnCancel copies it into the
// fixed comment field relying on that limit. "Gala", a NUL and "x" give "Gala".
std::string ShowCommentFromField(std::string_view utf8)
{
    // Cut in Windows-1252, one byte a character: never inside a character of the field's text.
    std::string comment = platform::Utf8ToCp1252(utf8);
    if (const std::size_t end = comment.find('\0'); end != std::string::npos)
        comment.resize(end);
    if (comment.size() > SHOW_COMMENT_MAX_CHARS)
        comment.resize(SHOW_COMMENT_MAX_CHARS);
    return comment;
}

CShowInfoDialog::CShowInfoDialog(const StartupScreen& screen, const ShowInfoSite& site, bool currentShow,
                                 std::string_view showName)
    : CShowDialog(screen, TEMPLATE_ENTRY, false), m_site(site), m_currentShow(currentShow), m_showName(showName)
{
}

void CShowInfoDialog::SetControlClasses()
{
    // OnInitDialog sets a text style on these two, which it can do only if they are created as
    // CStaticTextExtend.
    SetControlClass(IDC_SHOW_LAST_SAVE_LABEL, ConsoleControlClass<CStaticTextExtend>());
    SetControlClass(IDC_SHOW_LAST_SAVE, ConsoleControlClass<CStaticTextExtend>());
}

bool CShowInfoDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    for (int id : {IDC_SHOW_LAST_SAVE_LABEL, IDC_SHOW_LAST_SAVE})
        if (auto* text = Control<CStaticTextExtend>(id))
            text->SetTextStyle(LAST_SAVE_TEXT_STYLE, 0, 0);
    if (m_currentShow) {
        FillFromShow();
    } else {
        // OnCancel stores the comment for the current show only, so typing here would be lost.
        if (wxWindow* comment = Control(IDC_SHOW_INFO_COMMENT))
            comment->Disable();
        FillFromFile(m_showName);
    }
    return true;
}

void CShowInfoDialog::ShowIdentity(const SysIdent& identity, int64_t lastWrite)
{
    auto set = [&](int id, const std::string& utf8) {
        if (wxWindow* control = Control(id))
            control->SetLabel(wxString::FromUTF8(utf8));
    };
    std::string_view name = FieldView(identity.showName, sizeof identity.showName);
    // Cut while still Windows-1252, where a byte is a character; after the conversion to UTF-8 a
    // cut at 31 bytes could split one.
    name = name.substr(0, TITLE_MAX_CHARS);
    set(IDC_SHOW_INFO_NAME, platform::Cp1252ToUtf8(name));
    // Only after the label is set, because the control is fitted to that text.
    if (wxWindow* title = Control(IDC_SHOW_INFO_NAME))
        FitWindowToText(title);
    set(IDC_SHOW_CREATED, ShowDialogDateText(identity.created));
    set(IDC_SHOW_MODIFIED, ShowDialogDateText(identity.lastModified));
    set(IDC_SHOW_LAST_ACCESS, ShowDialogDateText(identity.lastUsed));
    set(IDC_SHOW_LAST_SAVE, ShowDialogDateText(lastWrite));
    if (auto* comment = Control<wxTextCtrl>(IDC_SHOW_INFO_COMMENT))
        comment->ChangeValue(
            wxString::FromUTF8(platform::Cp1252ToUtf8(FieldView(identity.comment, sizeof identity.comment))));
}

void CShowInfoDialog::FillFromShow()
{
    if (!m_site.show || !m_site.folders)
        return;
    // Even the show in memory needs its file: without a last write time, nothing is filled in.
    const int64_t lastWrite = ShowFileLastWrite(std::string(FieldView(m_site.folders->showFilePath, SETUP_PATH_SIZE)));
    if (lastWrite < 0)
        return;
    ShowObject& show = *m_site.show;
    // A copy, so that terminating the texts does not alter the live show.
    SysIdent identity = show.identity;
    TerminateSysIdentTexts(identity);
    ShowIdentity(identity, lastWrite);
    const int32_t counts[] = {show.cueCount.load(), show.groupCount, show.subMasterPageCount, show.effectCount.load()};
    for (std::size_t i = 0; i < std::size(COUNT_FIELDS); ++i)
        if (wxWindow* field = Control(COUNT_FIELDS[i].id))
            field->SetLabel(wxString::Format("%d", counts[i]));
}

// Returns false before touching a control when the path is empty, the identity cannot be read or
// the file has no last write time; identity and lastWrite are meant for use only after true. A
// count that cannot be read leaves its field as it was and does not make the call fail.
bool FillShowFileFields(const ui::TemplateDialog& dialog, const ShowObject& show, const std::string& path,
                        SysIdent& identity, int64_t& lastWrite)
{
    if (path.empty() || ShowliftGetShowSysIdent(path.c_str(), &identity) != 1)
        return false;
    lastWrite = ShowFileLastWrite(path);
    if (lastWrite < 0)
        return false;
    TerminateSysIdentTexts(identity);
    auto set = [&](int id, const std::string& utf8) {
        if (wxWindow* control = dialog.Control(id))
            control->SetLabel(wxString::FromUTF8(utf8));
    };
    set(IDC_SHOW_CREATED, ShowDialogDateText(identity.created));
    set(IDC_SHOW_MODIFIED, ShowDialogDateText(identity.lastModified));
    set(IDC_SHOW_LAST_ACCESS, ShowDialogDateText(identity.lastUsed));
    set(IDC_SHOW_LAST_SAVE, ShowDialogDateText(lastWrite));
    for (const CountField& count : COUNT_FIELDS) {
        uint32_t value = 0;
        // Shown as signed, like the "%d" in FillFromShow: a stored 0xFFFFFFFF appears as -1.
        if (count.fromFile(show, path.c_str(), &value) == 1)
            set(count.id, std::to_string(static_cast<int32_t>(value)));
    }
    return true;
}

void CShowInfoDialog::FillFromFile(std::string_view showName)
{
    if (!m_site.show || !m_site.folders)
        return;
    const std::string path = ShowFilePathOf(FieldView(m_site.folders->showsFolder, SETUP_PATH_SIZE), showName);
    SysIdent identity{};
    int64_t lastWrite = -1;
    // The times and counts are set by then; ShowIdentity adds the name and the comment.
    if (FillShowFileFields(*this, *m_site.show, path, identity, lastWrite))
        ShowIdentity(identity, lastWrite);
}

// Closing is what saves the comment, as there is no separate step to apply it. The field is read
// before the base class ends the dialog.
void CShowInfoDialog::OnCancel()
{
    auto* field = Control<wxTextCtrl>(IDC_SHOW_INFO_COMMENT);
    if (m_currentShow && m_site.show && field) {
        ShowObject& show = *m_site.show;
        const std::string comment = ShowCommentFromField(field->GetValue().utf8_string());
        // An unchanged comment must not mark the show as modified or touch the auto save flag.
        if (comment != FieldView(show.identity.comment, sizeof show.identity.comment)) {
            // The whole field is cleared first, as the copy brings no terminator: "Tour 2" over
            // "Tournament" would otherwise read "Tour 2ment".
            std::memset(show.identity.comment, 0, sizeof show.identity.comment);
            std::memcpy(show.identity.comment, comment.data(), comment.size());
            if (m_site.autoSaveArmed)
                m_site.autoSaveArmed->store(m_site.autoSave);
            MarkShowModified(show);
        }
    }
    CShowDialog::OnCancel();
}

// The returned function keeps a reference to context, which must outlive it, and its own copy of
// screen. Show and folders are looked up at each call, so it opens on whatever show is current
// then, and does nothing when there is none.
std::function<void(wxWindow* parent)> MakeShowInfoOpener(ConsoleContext& context, const StartupScreen& screen)
{
    return [&context, screen](wxWindow* parent) {
        ShowObject* show = context.Show();
        if (show == nullptr)
            return;
        SetupFolderTrees& trees = ConsoleSetupFolders();
        // Until a current set of folders is chosen, the main one serves.
        const SetupFoldersNVX* folders =
            trees.CurrentSetupFolders != nullptr ? trees.CurrentSetupFolders : &trees.SetupFoldersMain;
        const ShowInfoSite site{show, folders, context.AutoSave, &context.AutoSaveArmed};
        CShowInfoDialog(screen, site, true).DoModal(parent);
    };
}
