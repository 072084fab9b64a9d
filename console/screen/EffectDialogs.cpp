/*
 * Runs two dialogs: one names a new effect, optionally as a copy of an existing one, and the other
 * lists a show's effects to load or delete. The naming dialog opens the list in pick mode and
 * keeps the index it returns; OK then adds a copy of that record under the typed name, or without
 * an index only hands back the name. Both dialogs switch the console keys off while open and
 * restore them once, from the destroy event or the destructor, whichever comes first.
 */
#include "console/screen/EffectDialogs.h"

#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "platform/TestMode.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"
#include "ui/WindowMessages.h"

#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace facepack;

const int CEffectsDialog::TEMPLATE_ENTRY = IDD_ADD_EFFECT_ENTRY;
const int CEffectListDialog::TEMPLATE_ENTRY = IDD_EFFECTS_LIST_ENTRY;

namespace {

constexpr const char kInvalidName[] = "Erreur.\nNom d'effet invalide.";
constexpr const char kNameInUse[] = "Erreur.\nNom d'effet d\xE9j\xE0 utilis\xE9.";
// The literal is split because a hex escape takes in every hex digit that follows, and the first
// letter of "ation" is one.
constexpr const char kCreateFailed[] = "Erreur.\nCr\xE9"
                                       "ation d'effet.";
constexpr const char kDeleteFailed[] = "Erreur.\nSuppression d'effet.";

std::string EffectNameOf(const EffectRecord& effect)
{
    // The length is bounded by the array, so a name that fills it without a terminator is still
    // read correctly.
    return std::string(effect.name, strnlen(effect.name, sizeof effect.name));
}

wxString Shown(const std::string& cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

int EffectCount(const ShowObject* show)
{
    if (show == nullptr || show->effects == nullptr)
        return 0;
    const int count = show->effectCount.load();
    // Callers use the result as the bound for indexes, so a negative count becomes 0 and a large
    // one stops at MAX_EFFECTS.
    return count < 0 ? 0 : (count > MAX_EFFECTS ? MAX_EFFECTS : count);
}

void ShowError(const EffectDialogServices& services, const char* text)
{
    if (services.errorBox != nullptr)
        services.errorBox(text);
}

}  // namespace

const char* EffectNameRefusal(const EffectDialogServices& services, const char* name)
{
    // Refuses an empty name and one that starts with a space or control character. The unsigned
    // cast lets accented letters through: 0xE9 counts as 233, where a signed char would be
    // negative and fall below '!'.
    if (name == nullptr || static_cast<unsigned char>(name[0]) < '!')
        return kInvalidName;
    if (services.show != nullptr && services.findEffectByName != nullptr &&
        services.findEffectByName(*services.show, name) >= 0)
        return kNameInUse;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// "Add new effect ..."

CEffectsDialog::CEffectsDialog(const EffectDialogServices& services) : CConsoleDialog(2, 12), m_services(services)
{
}

// The toolkit sends the destroy event from its own destructor: a chooser on its caller's stack
// ends here.
CEffectsDialog::~CEffectsDialog()
{
    // The toolkit's late destroy event must not reach a handler whose class part is already gone,
    // so the clean-up is called directly instead.
    Unbind(wxEVT_DESTROY, &CEffectsDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CEffectsDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    // Comes after the base class has succeeded, so a failed start leaves the keys alone; m_open
    // records that they have to be switched back on.
    ui::ExchangeConsoleKeysEnabled(false);
    m_open = true;
    Bind(wxEVT_DESTROY, &CEffectsDialog::OnDestroyEvent, this);
    source = -1;
    if (auto* edit = Control<wxTextCtrl>(IDC_ADD_EFFECT_NAME)) {
        edit->SetMaxLength(EFFECT_NAME_CHARS);
        edit->SetFocus();
    }
    BindQuickHelpKey(this, EFFECT_DIALOGS_HELP_PAGE);
    return true;
}

void CEffectsDialog::OnCommand(int id, int code)
{
    if (id == IDC_ADD_EFFECT_LOAD && code == ui::BN_CLICKED) {
        LoadAsNew();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CEffectsDialog::LoadAsNew()
{
    // Dropping the earlier pick first means that cancelling the list leaves no copy source.
    source = -1;
    auto* edit = Control<wxTextCtrl>(IDC_ADD_EFFECT_NAME);
    if (EffectCount(m_services.show) == 0 || m_services.pack == nullptr) {
        if (edit != nullptr)
            edit->SetFocus();
        return;
    }
    CEffectListDialog list(m_services);
    list.use = EFFECT_LIST_PICK;
    if (!list.CreateFromTemplate(this, *m_services.pack, IDD_EFFECTS_LIST))
        return;
    if (list.RunModal() != ui::IDOK || list.chosen < 0 || list.chosenEffect == nullptr)
        return;
    source = list.chosen;
    if (edit != nullptr) {
        // The picked effect's name is only a starting point, selected so that typing replaces it.
        // Left unchanged, it would meet the duplicate check on OK.
        edit->ChangeValue(Shown(EffectNameOf(*list.chosenEffect)));
        edit->SelectAll();
        edit->SetFocus();
    }
}

void CEffectsDialog::Refuse(const char* text)
{
    ShowError(m_services, text);
    if (auto* edit = Control<wxTextCtrl>(IDC_ADD_EFFECT_NAME)) {
        edit->SelectAll();
        edit->SetFocus();
    }
}

void CEffectsDialog::OnOK()
{
    auto* edit = Control<wxTextCtrl>(IDC_ADD_EFFECT_NAME);
    if (edit == nullptr || m_services.show == nullptr)
        return;
    std::string typed = platform::Utf8ToCp1252(edit->GetValue().utf8_string());
    // Cut after the conversion, when one character is one byte; the memcpy into the record's name
    // relies on this bound.
    if (typed.size() > EFFECT_NAME_CHARS)
        typed.resize(EFFECT_NAME_CHARS);
    if (const char* refusal = EffectNameRefusal(m_services, typed.c_str())) {
        Refuse(refusal);
        return;
    }
    ShowObject& show = *m_services.show;
    if (source >= 0) {
        // The index dates from the pick, so it is checked against the present count before it is
        // used.
        if (source >= EffectCount(&show)) {
            Refuse(kCreateFailed);
            return;
        }
        EffectRecord copy = show.effects[source];
        // Clearing the whole name leaves no tail of the old one: "Red" copied over "Rainbow" would
        // otherwise read "Rednbow".
        std::memset(copy.name, 0, sizeof copy.name);
        std::memcpy(copy.name, typed.data(), typed.size());
        int added = 0;
        // Success takes both a non-zero return and a non-zero added; otherwise the dialog stays
        // open and the show is not marked modified.
        if (m_services.addEffect == nullptr || m_services.addEffect(show, copy, added) == 0 || added == 0) {
            Refuse(kCreateFailed);
            return;
        }
        MarkShowModified(show);
        // From here source means the new effect, not the copied one. It is taken to be the last
        // record: with 7 effects before, the count is 8 and source 7.
        source = show.effectCount.load() - 1;
    }
    std::snprintf(name, sizeof name, "%s", typed.c_str());
    EndDialog(ui::IDOK);
}

void CEffectsDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child controls travel up to the dialog too, and must not switch the keys
    // back on early.
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CEffectsDialog::OnDestroy()
{
    if (!m_open)
        return;
    m_open = false;
    ui::ExchangeConsoleKeysEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// "Effects List"

CEffectListDialog::CEffectListDialog(const EffectDialogServices& services) : CConsoleDialog(2, 12), m_services(services)
{
    // Has to precede the building of the template, so that the list is made as the class the
    // Control lookups ask for.
    SetControlClass(IDC_EFFECTS_LIST_NAMES, CListBoxExtend::Class());
}

CEffectListDialog::~CEffectListDialog()
{
    Unbind(wxEVT_DESTROY, &CEffectListDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CEffectListDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    ui::ExchangeConsoleKeysEnabled(false);
    m_open = true;
    Bind(wxEVT_DESTROY, &CEffectListDialog::OnDestroyEvent, this);
    chosen = -1;
    chosenEffect = nullptr;
    // Picking a source must not change the show, so the button is hidden; DeleteSelected tests the
    // mode as well.
    if (wxWindow* remove = Control(IDC_EFFECTS_LIST_DELETE))
        remove->Show(use != EFFECT_LIST_PICK);
    FillList();
    BindQuickHelpKey(this, EFFECT_DIALOGS_HELP_PAGE);
    return true;
}

void CEffectListDialog::FillList()
{
    auto* list = Control<CListBoxExtend>(IDC_EFFECTS_LIST_NAMES);
    if (list == nullptr)
        return;
    const wxFont font = MakeListFont();
    list->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &font);
    list->Clear();
    const int count = EffectCount(m_services.show);
    // Row i stands for effect i. OnOK and DeleteSelected use the selected row directly as an
    // index, so no entry may be skipped or reordered.
    for (int i = 0; i < count; ++i)
        list->Append(Shown(EffectNameOf(m_services.show->effects[i])));
    if (list->Count() > 0)
        list->SetSelection(0);
    list->Refresh();
    if (platform::TestMode())
        CallAfter([this] { TellPlacesInTestMode(); });
}

// In test mode, once the list is on the screen and after each fill, the count of its rows, then
// the places of the rows in view and of its buttons, for the tests that click them from outside:
// "effect-list:rows:<n>", "effect-list:row:<i>:x:y:w:h", "effect-list:button:<id>:x:y:w:h".
void CEffectListDialog::TellPlacesInTestMode() const
{
    const auto* list = Control<CListBoxExtend>(IDC_EFFECTS_LIST_NAMES);
    if (list == nullptr)
        return;
    const auto place = [](const wxRect& r) {
        return std::to_string(r.x) + ":" + std::to_string(r.y) + ":" + std::to_string(r.width) + ":" +
               std::to_string(r.height);
    };
    const int count = static_cast<int>(list->GetItemCount());
    platform::WriteTestLine("effect-list:rows:" + std::to_string(count));
    const wxRect view(list->GetClientSize());
    for (int row = 0; row < count; ++row) {
        // Only the visible part is told: a row 20 high at y 90 in a view 100 high is reported with
        // height 10.
        const wxRect item = list->GetItemRect(static_cast<size_t>(row)).Intersect(view);
        if (item.IsEmpty())
            continue;
        platform::WriteTestLine("effect-list:row:" + std::to_string(row) + ":" +
                                place(wxRect(list->ClientToScreen(item.GetTopLeft()), item.GetSize())));
    }
    for (int id : {IDC_EFFECTS_LIST_LOAD, IDC_EFFECTS_LIST_DELETE})
        if (const wxWindow* button = Control(id); button != nullptr && button->IsShown())
            platform::WriteTestLine("effect-list:button:" + std::to_string(id) + ":" + place(button->GetScreenRect()));
}

void CEffectListDialog::OnCommand(int id, int code)
{
    if (id == IDC_EFFECTS_LIST_NAMES && code == ui::LBN_DBLCLK) {
        OnOK();
        return;
    }
    if (id == IDC_EFFECTS_LIST_LOAD && code == ui::BN_CLICKED) {
        OnOK();
        return;
    }
    if (id == IDC_EFFECTS_LIST_DELETE && code == ui::BN_CLICKED) {
        DeleteSelected();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CEffectListDialog::OnOK()
{
    auto* list = Control<CListBoxExtend>(IDC_EFFECTS_LIST_NAMES);
    const int line = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
    // With no selection the dialog stays open. EffectCount gives 0 for a null show, so the
    // dereference below is not reached without one.
    if (line == wxNOT_FOUND || line >= EffectCount(m_services.show))
        return;
    chosen = line;
    // Points into the show's own array, so it must be read before effects are added or deleted;
    // LoadAsNew takes the name at once.
    chosenEffect = &m_services.show->effects[line];
    EndDialog(ui::IDOK);
}

void CEffectListDialog::DeleteSelected()
{
    if (use == EFFECT_LIST_PICK)
        return;
    auto* list = Control<CListBoxExtend>(IDC_EFFECTS_LIST_NAMES);
    const int line = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
    // The tests run left to right, so the deletion is tried only with a valid row, a show and a
    // function. Having no selection brings the same message as a failed deletion.
    if (line == wxNOT_FOUND || line >= EffectCount(m_services.show) || m_services.show == nullptr ||
        m_services.deleteEffect == nullptr || m_services.deleteEffect(*m_services.show, line) == 0) {
        ShowError(m_services, kDeleteFailed);
        return;
    }
    // The message carries the index the effect held before the deletion.
    ui::PostUiMessage(m_services.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_EFFECT_DELETED, line);
    FillList();
}

void CEffectListDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CEffectListDialog::OnDestroy()
{
    if (!m_open)
        return;
    m_open = false;
    ui::ExchangeConsoleKeysEnabled(true);
}
