/*
 * Shows the independent masters as a window of panels, each with a fader, a key, a level cell and
 * a name label, over one shared IndependentMasters model. Fader drags and right clicks reach a
 * panel as posted WM_CONSOLE_COMMAND messages; the panel changes the model first and then sets its
 * controls, mostly from what the model now holds. While it lives, a panel is registered in the
 * model as the link for its index, and the links are withdrawn as the window goes. Menu commands
 * also hand the open show to the model.
 */
#include "console/views/independents/IndependentsDialog.h"

#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/UiImageTable.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnedWindows.h"
#include "ui/DrawingObjects.h"
#include "ui/ListControls.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstring>

using namespace facepack;

namespace {

// Record text is Windows-1252, and FromUTF8 gives an empty string for invalid UTF-8, so accented
// characters must be converted first.
wxString Display(const char* cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

bool IsLatchedCode(uint64_t code)
{
    // Both ends count, so this relies on the latched codes, with their modifier variants, being
    // numbered in one unbroken run.
    return code >= MASTER_CMD_LATCHED && code <= MASTER_CMD_LATCHED_CTRL;
}
bool IsReleasedCode(uint64_t code)
{
    return code >= MASTER_CMD_RELEASED && code <= MASTER_CMD_RELEASED_CTRL;
}

}  // namespace

// The level cell.

bool CQZNXIndepMasterXHeader::CreateOverPlaceholder(CIndepMasterX* panel, wxWindow* placeholder, uint8_t index)
{
    // Without a placeholder there is neither a parent nor a place for the cell, so the panel's
    // set-up fails.
    if (placeholder == nullptr)
        return false;
    m_panel = panel;
    m_index = index;
    const wxRect place = placeholder->GetRect();
    // The placeholder is hidden but not destroyed; the cell becomes its sibling and covers the
    // same rectangle.
    placeholder->Hide();
    if (!Create(placeholder->GetParent(), wxID_ANY, place.GetPosition(), place.GetSize()))
        return false;
    m_font = MakeListFont();
    Bind(wxEVT_LEFT_DOWN, &CQZNXIndepMasterXHeader::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXIndepMasterXHeader::OnRightDown, this);
    RenderFrame();
    return true;
}

// Two characters at most: 0 and below give an empty cell, 7 gives "07", 99 gives "99", and 100 or
// more gives "FF".
wxString CQZNXIndepMasterXHeader::LevelText(int level)
{
    if (level <= 0)
        return wxString();
    if (level >= 100)
        return "FF";
    return wxString::Format("%02d", level);
}

void CQZNXIndepMasterXHeader::SetLevel(int level)
{
    if (m_level == level)
        return;
    m_level = level;
    // One frame for however many levels come before the interface is free again (a fader drag,
    // a MIDI controller).
    Signal()->Post();
}

void CQZNXIndepMasterXHeader::SetToggleFrame(bool on)
{
    m_toggleFrame = on;
    Signal()->Post();
}

void CQZNXIndepMasterXHeader::DrawFrame(wxDC& dc)
{
    // The frames are filled one-pixel rings, not pen strokes: a memory DC may smooth a stroke.
    const wxRect client(GetClientSize());
    const wxColour colour = ui::FromColorRef(INDEP_CELL_COLOUR);
    const auto fill = [&dc](const wxRect& rect, const wxColour& with) {
        dc.SetBrush(wxBrush(with));
        dc.DrawRectangle(rect);
    };
    // Without a pen DrawRectangle adds no outline, so each ring is exactly what the next, smaller
    // fill leaves uncovered.
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The fills must run from the outside in, as each covers the middle of the one before. With
    // the toggle frame, pixel 0 from the edge is coloured, 1 black, 2 coloured and the rest black.
    fill(client, colour);
    fill(wxRect(client).Deflate(1), *wxBLACK);
    if (m_toggleFrame) {
        fill(wxRect(client).Deflate(2), colour);
        fill(wxRect(client).Deflate(3), *wxBLACK);
    }
    const wxString text = LevelText(m_level);
    if (text.empty())
        return;
    if (m_font.IsOk())
        dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(colour);
    // The inset is 3 with or without the toggle frame, so the text doesn't shift when the mode
    // changes. Text 14 wide in an inner width of 30 starts 8 pixels in.
    const wxRect inner = wxRect(client).Deflate(3);
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, inner.x + (inner.width - extent.x) / 2, inner.y + (inner.height - extent.y) / 2);
}

void CQZNXIndepMasterXHeader::OnLeftDown(wxMouseEvent&)
{
    if (m_panel != nullptr)
        m_panel->EditLayer();
}

// The click is posted to the panel, whose OnMessage opens the menu, instead of opening it inside
// this mouse handler.
void CQZNXIndepMasterXHeader::OnRightDown(wxMouseEvent&)
{
    if (m_panel != nullptr)
        ui::PostUiMessage(m_panel->Handle(), WM_CONSOLE_COMMAND, INDEP_CMD_POPUP, 0);
}

// The fader.

bool CIndepMstSlider::BeforeMouse(wxMouseEvent& event)
{
    if (event.LeftDown() || event.LeftDClick()) {
        // A press beside the thumb would jump the fader by a page: it is swallowed.
        if (!GetThumbRect().Contains(event.GetPosition()))
            return false;
        m_dragging = true;
        // No percentage equals -1, so the first drag step after a press is posted even if it
        // repeats the last value of the previous drag.
        m_lastPosted = -1;
    } else if (event.LeftUp()) {
        m_dragging = false;
    }
    return true;
}

void CIndepMstSlider::AfterMouse(wxMouseEvent& event)
{
    if (!m_dragging || !event.Dragging())
        return;
    // The slider counts from the top, so the percentage is the distance from its maximum: position
    // 30 of 100 is 70 percent.
    const int percent = m_maximum - GetPos();
    // Mouse moves that leave the percentage unchanged post nothing.
    if (percent == m_lastPosted)
        return;
    m_lastPosted = percent;
    ui::PostUiMessage(m_owner, WM_CONSOLE_COMMAND, INDEP_CMD_FADER, percent);
}

// A panel.

CIndepMasterX::CIndepMasterX(IndependentMasters& model, const IndependentsCalls& calls, int index)
    : m_model(model), m_calls(calls), m_index(index)
{
    // The classes are registered before the template is created, so that its controls are made as
    // the types Fader and Button look up.
    SetControlClass(IDC_INDEPENDENT_FADER, ConsoleControlClass<CIndepMstSlider>());
    SetControlClass(IDC_INDEPENDENT_KEY, ConsoleControlClass<CMasterXButton>());
}

CIndepMasterX::~CIndepMasterX()
{
    // The link is dropped only if it is still this panel's; one that another panel has since set
    // for the same index stays.
    if (Alive() && m_model.Link(m_index) == this)
        m_model.SetLink(m_index, nullptr);
}

bool CIndepMasterX::Create(const ui::ResourceSource& pack, int placeholderId, wxWindow* parent)
{
    m_placeholderId = placeholderId;
    // Only the address is kept, and EditName reads it later, so the pack must outlive the panel.
    m_pack = &pack;
    // The panel takes the placeholder's corner in the parent, or the parent's origin when there is
    // none.
    wxPoint corner(0, 0);
    if (parent != nullptr) {
        if (wxWindow* placeholder = parent->FindWindow(placeholderId))
            corner = placeholder->GetPosition();
    }
    return CreateFromTemplate(parent, pack, IDD_INDEPENDENT_PANEL, corner);
}

CIndepMstSlider* CIndepMasterX::Fader() const
{
    return Control<CIndepMstSlider>(IDC_INDEPENDENT_FADER);
}

CMasterXButton* CIndepMasterX::Button() const
{
    return Control<CMasterXButton>(IDC_INDEPENDENT_KEY);
}

wxString CIndepMasterX::LabelText() const
{
    wxWindow* label = Control(IDC_INDEPENDENT_LABEL);
    return label != nullptr ? label->GetLabel() : wxString();
}

wxString CIndepMasterX::NameTip() const
{
    wxWindow* label = Control(IDC_INDEPENDENT_LABEL);
    return label != nullptr ? label->GetToolTipText() : wxString();
}

// Gives null when no show callback is set, and the model's commands are then called with a null
// show.
ShowObject* CIndepMasterX::OpenShow() const
{
    return m_calls.show ? m_calls.show() : nullptr;
}

bool CIndepMasterX::OnInitPage()
{
    if (!ui::TemplatePage::OnInitPage())
        return false;
    m_cell = new CQZNXIndepMasterXHeader();
    if (!m_cell->CreateOverPlaceholder(this, Control(IDC_INDEPENDENT_LEVEL), static_cast<uint8_t>(m_index))) {
        // The cell did not become a window, so it is deleted directly and the pointer cleared for
        // the later null checks.
        delete m_cell;
        m_cell = nullptr;
        return false;
    }
    CIndepMstSlider* fader = Fader();
    CMasterXButton* button = Button();
    if (fader == nullptr || button == nullptr)
        return false;
    // The fader posts its drags to this handle, so it needs it before the user can move the thumb.
    fader->SetOwnerPanel(Handle());
    fader->SetRange(0, 100);
    fader->SetTicFreq(10);
    button->SetupLook(this, m_index);
    ShowButtonMode();
    m_cell->SetToggleFrame(m_model.Panel(m_index).flags & INDEPENDENT_TOGGLE);
    m_model.SetLink(m_index, this);
    // The cell is given the level the model holds after this call, not the -1 itself.
    SetLevel(-1);
    PlaceThumb(m_model.Panel(m_index).level);
    // This comes after SetLevel because it has the last word on the cell: a panel that is on shows
    // 100 instead of its fader level.
    RefreshButtonState();
    UpdateNameLabel();
    return true;
}

bool CIndepMasterX::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

void CIndepMasterX::ShowButtonMode()
{
    if (CMasterXButton* button = Button()) {
        const bool toggle = m_model.Panel(m_index).flags & INDEPENDENT_TOGGLE;
        // The pink latched look is set in both modes; only toggle mode adds latching.
        button->SetModeFlags(MASTER_PINK_LATCHED | (toggle ? MASTER_LATCHING : 0));
    }
}

// Turns a percentage into a slider position, the reverse of AfterMouse: 70 percent with a maximum
// of 100 puts the thumb at position 30.
void CIndepMasterX::PlaceThumb(int percent)
{
    if (CIndepMstSlider* fader = Fader())
        fader->SetPos(fader->Maximum() - percent);
}

// The cell shows the level read back from the model, so whatever the model makes of the argument
// is what the user sees.
void CIndepMasterX::SetLevel(int percent)
{
    m_model.SetLevel(m_index, percent, true);
    if (m_cell != nullptr)
        m_cell->SetLevel(m_model.Panel(m_index).level);
}

void CIndepMasterX::RefreshButtonState()
{
    const bool on = m_model.Panel(m_index).state == INDEP_STATE_ON;
    if (CMasterXButton* button = Button())
        button->SetLatched(on);
    if (m_cell != nullptr)
        m_cell->SetLevel(on ? 100 : m_model.Panel(m_index).level);
}

void CIndepMasterX::UpdateNameLabel()
{
    // The model writes into these four bytes, which leaves room for three characters and the
    // terminator.
    char label[4];
    m_model.LabelText(m_index, label);
    m_label = Display(label);
    if (wxWindow* control = Control(IDC_INDEPENDENT_LABEL)) {
        control->SetLabel(m_label);
        // The fit follows SetLabel because it has to measure the new text.
        FitWindowToText(control);
        control->SetToolTip(Display(m_model.Panel(m_index).name));
    }
}

// The model takes the record first, since the steps after it read the panel's flags, state, level
// and name back from there.
void CIndepMasterX::LoadRecord(const IndependentRecord& record)
{
    m_model.LoadRecord(m_index, record);
    if (m_cell != nullptr)
        m_cell->SetToggleFrame(record.flags & INDEPENDENT_TOGGLE);
    SetLevel(-1);
    // A panel stored as on starts with its thumb at the top, as OnLatched would leave it.
    PlaceThumb(m_model.Panel(m_index).state == INDEP_STATE_ON ? 100 : m_model.Panel(m_index).level);
    ShowButtonMode();
    RefreshButtonState();
    UpdateNameLabel();
}

// The model is cleared first; the button mode, the latch and the label are then read from it
// again.
void CIndepMasterX::ClearPanel()
{
    m_model.ClearPanel(m_index);
    if (m_cell != nullptr) {
        m_cell->SetToggleFrame(false);
        m_cell->SetLevel(0);
    }
    PlaceThumb(0);
    ShowButtonMode();
    RefreshButtonState();
    UpdateNameLabel();
}

// The thumb goes to the top and the cell to "FF" while the panel is on. OnReleased puts both back
// to the model's level: at 40 the thumb returns to position 60 and the cell shows "40".
void CIndepMasterX::OnLatched()
{
    m_model.Latch(m_index);
    PlaceThumb(100);
    if (m_cell != nullptr)
        m_cell->SetLevel(100);
}

void CIndepMasterX::OnReleased()
{
    m_model.Unlatch(m_index);
    PlaceThumb(m_model.Panel(m_index).level);
    if (m_cell != nullptr)
        m_cell->SetLevel(m_model.Panel(m_index).level);
}

void CIndepMasterX::OnMessage(ui::UiMessageEvent& event)
{
    // Other messages, and all messages once the panel is no longer alive, go to the base page
    // without touching the model.
    if (event.Id() != WM_CONSOLE_COMMAND || !Alive()) {
        ui::TemplatePage::OnMessage(event);
        return;
    }
    const uint64_t code = event.WParam();
    if (code == INDEP_CMD_FADER)
        SetLevel(static_cast<int>(std::clamp<int64_t>(event.LParam(), 0, 100)));
    else if (code == INDEP_CMD_POPUP)
        ShowPopupMenu();
    else if (IsLatchedCode(code))
        OnLatched();
    else if (IsReleasedCode(code))
        OnReleased();
    else
        ui::TemplatePage::OnMessage(event);
}

void CIndepMasterX::PressButton()
{
    if (CMasterXButton* button = Button())
        button->Press(0);
}

void CIndepMasterX::ReleaseButton()
{
    // In toggle mode letting go does nothing, so the press alone decides the state; in flash mode
    // the release ends the press.
    if (m_model.Panel(m_index).flags & INDEPENDENT_TOGGLE)
        return;
    if (CMasterXButton* button = Button())
        button->Release(0);
}

// Unlike a drag, which has already moved the thumb, a level set from code must place it. While the
// panel is on the thumb is left alone, though the level still goes to the model.
void CIndepMasterX::MoveFader(int percent)
{
    SetLevel(percent);
    if (m_model.Panel(m_index).state != INDEP_STATE_ON)
        PlaceThumb(m_model.Panel(m_index).level);
}

void CIndepMasterX::EditLayer()
{
    if (!Alive())
        return;
    // The edit target is set before the editor is asked for, so that the editor finds this panel's
    // layer chosen. Either callback may be unset and is then skipped.
    if (m_calls.setEditTarget)
        m_calls.setEditTarget(EDIT_TARGET_INDEPENDENT_FIRST + m_index, 0);
    if (m_calls.postToMainDialog)
        m_calls.postToMainDialog(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, 0);
}

void CIndepMasterX::ShowPopupMenu()
{
    wxMenu menu;
    menu.Append(ID_INDEP_CAPTURE, "Capture");
    menu.Append(ID_INDEP_RELEASE, "Release");
    menu.AppendSeparator();
    menu.Append(ID_INDEP_NAME, "Name ...");
    wxMenuItem* mode = new wxMenuItem(&menu, ID_INDEP_FLASH_TOGGLE, "Flash / Toggle");
    // The mode's image: the console's own 16 x 16 pictures 778 (flash) and 780 (toggle).
    const bool toggle = m_model.Panel(m_index).flags & INDEPENDENT_TOGGLE;
    const ui::OwnedBitmap& image = TheUiImageTable().panelMenus[toggle ? 1 : 0];
    // The picture is set before the item joins the menu, as some wxWidgets ports require; without
    // a valid picture the item shows its text alone.
    if (image && image->IsOk())
        mode->SetBitmap(image.Get());
    // From here the menu owns the item and deletes it.
    menu.Append(mode);
    menu.AppendSeparator();
    menu.Append(ID_INDEP_CLEAR, "Clear");
    wxPoint corner(0, 0);
    // The cell is a child of this panel, so its rectangle is already in the panel coordinates the
    // menu is placed by.
    if (m_cell != nullptr)
        corner = m_cell->GetRect().GetBottomLeft();
    RunMenuCommand(ui::PopupMenuCommand(this, menu, corner));
}

void CIndepMasterX::RunMenuCommand(int id)
{
    switch (id) {
    case ID_INDEP_CAPTURE:
        CaptureSelectedChannels();
        return;
    case ID_INDEP_RELEASE:
        ReleaseSelectedChannels();
        return;
    case ID_INDEP_NAME:
        EditName();
        return;
    case ID_INDEP_FLASH_TOGGLE:
        SetToggleMode(!(m_model.Panel(m_index).flags & INDEPENDENT_TOGGLE));
        return;
    case ID_INDEP_CLEAR:
        ClearIndependent();
        return;
    // An id that is not one of the menu's commands changes nothing.
    default:
        return;
    }
}

// The label is read again after the model's work, as its text comes from the model and not from
// this panel.
void CIndepMasterX::CaptureSelectedChannels()
{
    m_model.CaptureSelectedChannels(m_index, OpenShow());
    UpdateNameLabel();
}

void CIndepMasterX::ReleaseSelectedChannels()
{
    m_model.ReleaseSelectedChannels(m_index, OpenShow());
    UpdateNameLabel();
}

void CIndepMasterX::EditName()
{
    // The dialog is on the heap and goes through Destroy, also when its template cannot be
    // created.
    auto* dialog = new CIndepMstNameDialog(m_model.Panel(m_index).name, m_calls.consoleKeysEnabled);
    if (!dialog->CreateFromTemplate(this, *m_pack, IDD_INDEPENDENT_NAME)) {
        dialog->Destroy();
        return;
    }
    dialog->Move(GetScreenPosition());
    const int result = dialog->RunModal();
    // The name is copied out before Destroy, after which the dialog must not be read.
    const std::string typed = dialog->Name();
    dialog->Destroy();
    // The destruction may wait for the end of a pumped wait: the keys come back now.
    if (m_calls.consoleKeysEnabled != nullptr)
        m_calls.consoleKeysEnabled->store(true);
    // This check follows the restoring of the keys, so a cancelled edit gives them back too.
    if (result != ui::IDOK)
        return;
    m_model.SetName(m_index, typed.c_str(), OpenShow());
    UpdateNameLabel();
}

void CIndepMasterX::SetToggleMode(bool on)
{
    m_model.SetToggleMode(m_index, on, OpenShow());
    ShowButtonMode();
    if (m_cell != nullptr)
        m_cell->SetToggleFrame(on);
}

// Unlike ClearPanel this passes on the open show, and it does not itself move the thumb or set the
// cell's level.
void CIndepMasterX::ClearIndependent()
{
    m_model.ClearIndependent(m_index, OpenShow());
    ShowButtonMode();
    if (m_cell != nullptr)
        m_cell->SetToggleFrame(false);
    UpdateNameLabel();
}

// The window.

CIndependentsDialog::CIndependentsDialog(IndependentMasters& model, const IndependentsCalls& calls)
    : CConsoleDialog(4, 0), m_model(model), m_calls(calls)
{
}

void CIndependentsDialog::TellLevelEditor() const
{
    if (m_calls.postToMainDialog)
        m_calls.postToMainDialog(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

CIndependentsDialog::~CIndependentsDialog()
{
    // The destroy notice goes out while this object is whole: the toolkit's base would send it
    // only once this part of the object is gone, to a handler that reads it.
    SendDestroyEvent();
    if (!Alive())
        return;
    // OnDestroyEvent has normally withdrawn the links by now; this loop also covers a window whose
    // set-up failed before that handler was bound.
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i)
        if (m_model.Link(i) == m_panels[i])
            m_model.SetLink(i, nullptr);
}

bool CIndependentsDialog::Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position)
{
    // Both members must be set before the template is created, because OnInitDialog reads them.
    m_pack = &pack;
    m_position = position;
    return CreateFromTemplate(parent, pack, IDD_INDEPENDENTS) && !HasEnded();
}

bool CIndependentsDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i) {
        auto* panel = new CIndepMasterX(m_model, m_calls, i);
        // The placeholder ids must be consecutive: index 0 uses IDC_INDEPENDENTS_PANEL1 and index
        // 1 the id after it.
        if (!panel->Create(*m_pack, IDC_INDEPENDENTS_PANEL1 + i, this)) {
            panel->Destroy();
            return false;
        }
        m_panels[i] = panel;
        panel->Show();
    }
    Move(m_position);
    Bind(wxEVT_ICONIZE, &CIndependentsDialog::OnIconize, this);
    Bind(wxEVT_MOVE, &CIndependentsDialog::OnMove, this);
    Bind(wxEVT_DESTROY, &CIndependentsDialog::OnDestroyEvent, this);
    return true;
}

// The window stays until the console goes: the close box minimises it.
void CIndependentsDialog::OnCancel()
{
    ui::MinimiseOwnedWindow(this);
}

void CIndependentsDialog::LoadFromShow(const ShowObject& show)
{
    // A show without independent records leaves the panels as they are.
    if (show.independents == nullptr)
        return;
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i)
        if (m_panels[i] != nullptr)
            m_panels[i]->LoadRecord(show.independents[i]);
}

// Right-aligns the window in the parent's client area, raised above its bottom edge by the height
// of the parent's title bar and borders. With a client area from y 30 to 790 in a frame from 0 to
// 800, y is 2 * 790 - 30 - 799 - 1 + 0 = 750, 40 above the edge.
wxPoint CIndependentsDialog::MinimisedPlace() const
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return GetScreenPosition();
    const wxRect client(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize());
    const wxRect outer = parent->GetScreenRect();
    return {client.GetRight() + 1 - GetSize().x,
            2 * (client.GetBottom() + 1) - client.GetTop() - outer.GetBottom() - 1 + outer.GetTop()};
}

// The title tip is carried only while the window is minimised (the toolkit's tip delays are the
// whole program's, so they are left as they are).
void CIndependentsDialog::OnIconize(wxIconizeEvent& event)
{
    if (event.IsIconized()) {
        wxWindow::SetToolTip(GetTitle().Left(60));
    } else {
        UnsetToolTip();
        ui::RestoreOwnedWindow(this);
    }
    event.Skip();
}

void CIndependentsDialog::OnMove(wxMoveEvent& event)
{
    event.Skip();
    // Only a live, minimised window is placed, and the level editor is told only when Place
    // returns true.
    if (!Alive() || !IsIconized() || !m_minimisedPlacement.Place(this, MinimisedPlace()))
        return;
    TellLevelEditor();
}

void CIndependentsDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to this handler as well, and must not drop the
    // links.
    if (event.GetEventObject() != this || !Alive())
        return;
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i) {
        if (m_model.Link(i) == m_panels[i])
            m_model.SetLink(i, nullptr);
        // The panels go with the window, so the cleared pointers keep LoadFromShow from reaching
        // them.
        m_panels[i] = nullptr;
    }
    TellLevelEditor();
}

// The name editor.

CIndepMstNameDialog::CIndepMstNameDialog(const char* name, std::atomic<bool>* consoleKeys) : m_consoleKeys(consoleKeys)
{
    // A null name opens the editor with an empty field.
    std::strncpy(m_name, name != nullptr ? name : "", sizeof m_name - 1);
}

// Turns the console keys on again however the dialog ends, even when it was never shown.
CIndepMstNameDialog::~CIndepMstNameDialog()
{
    if (m_consoleKeys != nullptr)
        m_consoleKeys->store(true);
}

wxTextCtrl* CIndepMstNameDialog::Field() const
{
    return dynamic_cast<wxTextCtrl*>(Control(IDC_INDEPENDENT_NAME_FIELD));
}

bool CIndepMstNameDialog::OnInitDialog()
{
    if (!ui::TemplateDialog::OnInitDialog())
        return false;
    // The console keys are off while the name is typed, and come back through the destructor or
    // EditName.
    if (m_consoleKeys != nullptr)
        m_consoleKeys->store(false);
    if (wxTextCtrl* field = Field()) {
        field->SetMaxLength(8);
        field->SetValue(Display(m_name));
        field->SetFocus();
    }
    return true;
}

void CIndepMstNameDialog::OnOK()
{
    // Zeroing first ends the copied name, since strncpy stops one byte short, and leaves nothing
    // of a longer old name behind.
    std::memset(m_name, 0, sizeof m_name);
    if (wxTextCtrl* field = Field()) {
        const std::string text = platform::Utf8ToCp1252(field->GetValue().utf8_string());
        std::strncpy(m_name, text.c_str(), sizeof m_name - 1);
    }
    // The base closes the dialog last, once m_name holds the text EditName reads after RunModal.
    ui::TemplateDialog::OnOK();
}
