/*
 * Makes the controls of a dialog template inside a host window and turns their toolkit events into
 * notifications of id and code. Build measures the font first, since the rectangles depend on its
 * dialog units, then takes the entries in order: a registered factory, else a styled variant, else
 * the plain control. Adopt records the result in m_made, which the event handlers and the
 * colouring search by window, and in m_byId for named controls. Factories must be registered
 * before Build. Handlers are bound to this object, so the destructor and ReplaceControl have to
 * undo exactly what Build and Adopt bound.
 */
#include "ui/TemplateContent.h"

#include "ui/ControlMetrics.h"
#include "ui/ListControls.h"
#include "ui/OwnerDrawControls.h"
#include "ui/ToolkitStyle.h"
#include "ui/UiThread.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/log.h>

#include <algorithm>
#include <string>

namespace ui {

namespace {

// Whether the toolkit can lay out its button as wide as width: its smallest width (the label with
// the theme's padding and border) fits. When the toolkit does not tell, the button fits.
bool FitsTheToolkitsButton(wxWindow* button, int width)
{
    return ToolkitSmallestWidth(button) <= width;
}

// Check and radio boxes lower than the theme's indicator (the console's templates have boxes of 12
// pixels where the theme's indicator wants 14): the toolkit would lay the indicator out below its
// smallest size, with a warning each time it measures it. Such a box keeps its template rectangle
// and gets a style class that sizes its indicator to the box's height, the way a narrow button goes
// without the theme's padding.
constexpr int kIndicatorFrame = 4;

void FitIndicatorInto(wxWindow* box, int height)
{
    if (height <= 0 || ToolkitSmallestHeight(box) <= height)
        return;
    // The toolkit lays the indicator out 4 pixels larger than the style's smallest size (its
    // frame): the smallest size the style asks for is the box's height less those.
    const std::string name = "brv-fit-" + std::to_string(height);
    // A box 12 pixels high gets the class brv-fit-12 with a smallest size of 12 - 4 = 8 pixels; a
    // box of 3 would give -1 and is held at 1. Boxes of one height share a class name and the same
    // rule.
    const std::string px = std::to_string(std::max(1, height - kIndicatorFrame)) + "px";
    AddToolkitStyleClass(box, name,
                         "checkbutton." + name + " check, radiobutton." + name + " radio { min-height: " + px +
                             "; min-width: " + px + "; }\n");
}

}  // namespace

wxFont TemplateFont(const DialogTemplate& tmpl)
{
    // A size of zero or less falls back to 8 points; a null or empty face leaves the choice to the
    // swiss family.
    int points = tmpl.pointSize > 0 ? tmpl.pointSize : 8;
    // The face the template names; InstallFontSubstitutes maps the Windows faces to metric-compatible
    // free ones, so that a dialog unit keeps its designed size.
    wxFontInfo info(points);
    info.Family(wxFONTFAMILY_SWISS);
    if (tmpl.fontFace && *tmpl.fontFace)
        info.FaceName(wxString::FromUTF8(tmpl.fontFace));
    return wxFont(info);
}

DialogUnits MeasureDialogUnits(const wxFont& font)
{
    // The bitmap is there only because a memory DC needs one to measure text; nothing is drawn on
    // it.
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
    dc.SelectObject(wxNullBitmap);
    DialogUnits units;
    // The string has 52 letters, so w / 26 is twice the average width and (n + 1) / 2 halves it
    // with rounding. A width of 340 gives 13, then 7; a width of 330 gives 12, then 6.
    units.baseX = (w / 26 + 1) / 2;
    units.baseY = h;
    // A font that measures as nothing would make every rectangle empty; the same defaults as in
    // DialogUnits stand in.
    if (units.baseX <= 0)
        units.baseX = 6;
    if (units.baseY <= 0)
        units.baseY = 13;
    return units;
}

wxRect TemplateRectToPixels(const DialogUnits& units, int x, int y, int cx, int cy)
{
    // Position and size are rounded separately, so edges can differ by a pixel from a converted
    // sum. With baseX 6, x 1 and cx 1 give 2 pixels each and a right edge at 4, while 2 units
    // convert to 3.
    return wxRect(units.ToPixelsX(x), units.ToPixelsY(y), units.ToPixelsX(cx), units.ToPixelsY(cy));
}

CtlColorKind CtlColorKindOf(ControlKind kind, uint32_t style)
{
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        return CTLCOLOR_BTN;
    case ControlKind::Edit:
    case ControlKind::ComboBox:
        // The kind also decides who is asked first in ApplyMadeColors: a read-only field counts as
        // static, so it answers for itself before its window does.
        return (style & STYLE_READONLY) ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    case ControlKind::ListBox:
    case ControlKind::ReportList:
        return CTLCOLOR_LISTBOX;
    case ControlKind::Spin:
        return CTLCOLOR_SCROLLBAR;
    default:
        return CTLCOLOR_STATIC;
    }
}

namespace {

// Build binds from these tables and the destructor unbinds from them, so a new entry is covered on
// both sides. HandleCommandEvent must know its code too, as a type it does not test for is
// reported as BN_CLICKED.
const wxEventTypeTag<wxCommandEvent> kCommandEvents[] = {
    wxEVT_BUTTON, wxEVT_CHECKBOX, wxEVT_RADIOBUTTON,    wxEVT_TOGGLEBUTTON,
    wxEVT_TEXT,   wxEVT_LISTBOX,  wxEVT_LISTBOX_DCLICK, wxEVT_COMBOBOX,
};
const wxEventTypeTag<wxListEvent> kListEvents[] = {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_ACTIVATED};
const std::pair<wxEventTypeTag<wxScrollEvent>, int> kScrollCodes[] = {
    {wxEVT_SCROLL_TOP, SB_TOP},
    {wxEVT_SCROLL_BOTTOM, SB_BOTTOM},
    {wxEVT_SCROLL_LINEUP, SB_LINEUP},
    {wxEVT_SCROLL_LINEDOWN, SB_LINEDOWN},
    {wxEVT_SCROLL_PAGEUP, SB_PAGEUP},
    {wxEVT_SCROLL_PAGEDOWN, SB_PAGEDOWN},
    {wxEVT_SCROLL_THUMBTRACK, SB_THUMBTRACK},
    {wxEVT_SCROLL_THUMBRELEASE, SB_THUMBPOSITION},
    {wxEVT_SCROLL_CHANGED, SB_ENDSCROLL},
};

}  // namespace

void ReportWrongControlClass(int id, const char* wanted)
{
    wxFAIL_MSG(wxString::Format("control %d is not of the class %s", id, wanted));
}

TemplateContent::~TemplateContent()
{
    // The host's base tears the controls down after this member is gone (and a field losing the
    // focus then still speaks): every handler bound to this object is removed here.
    for (Made& made : m_made) {
        made.window->Unbind(wxEVT_DESTROY, &TemplateContent::HandleControlDestroyed, this);
        // The same test as in Adopt: the focus handler was bound to edits alone.
        if (made.kind == ControlKind::Edit)
            made.window->Unbind(wxEVT_KILL_FOCUS, &TemplateContent::HandleKillFocus, this);
    }
    // Without a Build there is no host, and nothing was bound to it.
    if (!m_host)
        return;
    for (auto type : kCommandEvents)
        m_host->Unbind(type, &TemplateContent::HandleCommandEvent, this);
    for (auto type : kListEvents)
        m_host->Unbind(type, &TemplateContent::HandleListEvent, this);
    for (auto [type, code] : kScrollCodes)
        m_host->Unbind(type, &TemplateContent::HandleScrollEvent, this);
}

void TemplateContent::SetControlClass(int id, ControlFactory factory)
{
    UI_ASSERT_THREAD();
    // A second factory for the same id replaces the first. Build ignores one registered for -1,
    // the id unnamed controls share.
    m_classes[id] = std::move(factory);
}

void TemplateContent::SetToolTip(int id, const wxString& text)
{
    UI_ASSERT_THREAD();
    // The text is kept even when the control exists already, because Adopt applies it again to a
    // replacement.
    m_toolTips[id] = text;
    if (wxWindow* control = Control(id))
        control->SetToolTip(text);
}

void TemplateContent::Build(wxWindow* host, const DialogTemplate& tmpl, const ResourceSource* images)
{
    UI_ASSERT_THREAD();
    m_host = host;
    // Keeps the address, not a copy: the template must live as long as Template() is used.
    m_template = &tmpl;
    wxFont font = TemplateFont(tmpl);
    // Set before any control is made, since children take over their parent's font at creation.
    host->SetFont(font);
    m_units = MeasureDialogUnits(font);
    host->SetClientSize(m_units.ToPixelsX(tmpl.cx), m_units.ToPixelsY(tmpl.cy));
    int group = -1;
    ControlKind previous = ControlKind::Placeholder;
    for (uint16_t i = 0; i < tmpl.controlCount; ++i) {
        const ControlTemplate& ct = tmpl.controls[i];
        bool radio = ct.kind == ControlKind::RadioButton;
        // A group starts at the first radio of a run, at STYLE_GROUP and at an uncheckable radio.
        // Radio, radio, text, radio gives the groups 0, 0 and 1.
        bool startsGroup =
            radio && (previous != ControlKind::RadioButton || (ct.style & (STYLE_GROUP | STYLE_UNCHECKABLE)));
        // An uncheckable radio stands alone: recording it as a Placeholder makes the next radio
        // open a group of its own. Plain, uncheckable, plain gives the groups 0, 1 and 2.
        previous = (ct.style & STYLE_UNCHECKABLE) ? ControlKind::Placeholder : ct.kind;
        if (startsGroup)
            ++group;
        wxWindow* control = nullptr;
        if (auto made = m_classes.find(ct.id); made != m_classes.end() && ct.id != -1) {
            wxRect r = CreatedControlRect(ct.kind, TemplateRectToPixels(m_units, ct.x, ct.y, ct.cx, ct.cy), m_units);
            // A factory that returns null leaves the entry without a control; the stock control is
            // not made in its place.
            control = made->second(
                ControlPlace{host, ct, r.GetPosition(), r.GetSize(), wxString::FromUTF8(ct.text ? ct.text : "")});
        } else {
            wxRect r = CreatedControlRect(ct.kind, TemplateRectToPixels(m_units, ct.x, ct.y, ct.cx, ct.cy), m_units);
            control = MakeStyledControl(host, ct, r.GetPosition(), r.GetSize(),
                                        wxString::FromUTF8(ct.text ? ct.text : ""), startsGroup);
            // Null from the styled variant means the style asks for nothing special, so the plain
            // control of the kind is made.
            if (!control)
                control = MakeControl(host, ct, images);
        }
        if (!control)
            continue;
        if (ct.style & STYLE_HIDDEN)
            control->Hide();
        if (ct.style & STYLE_DISABLED)
            control->Disable();
        Adopt({control, ct.id, ct.kind, ct.style, radio ? group : -1});
        // Without such an entry m_defaultId stays IDOK; with several, the last one wins. The cast
        // is needed because a factory may have made something other than a wxButton.
        if (ct.kind == ControlKind::DefPushButton) {
            m_defaultId = ct.id;
            if (auto* button = dynamic_cast<wxButton*>(control))
                button->SetDefault();
        }
    }
    // Bound after the controls are made, so events fired while they are created do not reach the
    // sink. One binding on the host is enough for these types, as they travel up from child to
    // parent.
    for (auto type : kCommandEvents)
        host->Bind(type, &TemplateContent::HandleCommandEvent, this);
    for (auto type : kListEvents)
        host->Bind(type, &TemplateContent::HandleListEvent, this);
    for (auto [type, code] : kScrollCodes)
        host->Bind(type, &TemplateContent::HandleScrollEvent, this);
}

wxWindow* TemplateContent::MakeStyledControl(wxWindow* host, const ControlTemplate& ct, const wxPoint& pos,
                                             const wxSize& size, const wxString& text, bool startsGroup)
{
    switch (ct.kind) {
    case ControlKind::CheckBox:
        if (ct.style & STYLE_PUSHLIKE)
            return new wxToggleButton(host, ct.id, text, pos, size);
        return nullptr;
    case ControlKind::RadioButton: {
        // Toggle buttons have no grouping in the toolkit. The group number kept in Made does that
        // work, through HandleCommandEvent and UncheckPushLikeRadios.
        if (ct.style & STYLE_PUSHLIKE)
            return new wxToggleButton(host, ct.id, text, pos, size);
        // wxRB_GROUP opens a toolkit group that the following radios join until the next one
        // carrying the flag, so creation order decides membership.
        auto* radio = new wxRadioButton(host, ct.id, text, pos, size, startsGroup ? wxRB_GROUP : 0);
        FitIndicatorInto(radio, size.y);
        if (startsGroup) {
            // The toolkit keeps one radio of a group checked; a hidden member made right after the
            // first joins the group and holds the check while none of the shown ones is.
            auto* none = new wxRadioButton(host, wxID_ANY, wxString(), pos, wxSize(1, 1), 0, wxDefaultValidator,
                                           kHiddenRadioName);
            // The hidden radio is not adopted: it has no record in m_made, so colouring passes it
            // by and Find does not know it.
            none->Hide();
            none->SetValue(true);
        }
        return radio;
    }
    case ControlKind::ReportList:
        if (ct.style & STYLE_OWNERDATA)
            return new OwnerDataList(host, ct.id, pos, size,
                                     (ct.style & STYLE_BORDER) ? wxBORDER_SIMPLE : wxBORDER_NONE);
        return nullptr;
    case ControlKind::ListBox:
        if (ct.style & STYLE_OWNERDRAW)
            return new OwnerDrawnListBox(host, ct.id, pos, size, wxBORDER_SIMPLE);
        return nullptr;
    case ControlKind::ComboBox:
        if (ct.style & STYLE_OWNERDRAW)
            return new OwnerDrawnCombo(host, ct.id, pos, size, wxCB_READONLY);
        return nullptr;
    default:
        return nullptr;
    }
}

void TemplateContent::Adopt(const Made& made)
{
    m_made.push_back(made);
    // When two entries share an id, the later one answers to Control(id), while both stay in
    // m_made and go on notifying.
    if (made.id != -1)
        m_byId[made.id] = made.window;
    if (auto tip = m_toolTips.find(made.id); tip != m_toolTips.end() && made.id != -1)
        made.window->SetToolTip(tip->second);
    // Bound on the control itself, so that both tables drop it whoever destroys it, and
    // Control(id) never returns a dead window.
    made.window->Bind(wxEVT_DESTROY, &TemplateContent::HandleControlDestroyed, this);
    // Focus events do not travel up to the parent, so unlike the command events they need a
    // handler on each field.
    if (made.kind == ControlKind::Edit)
        made.window->Bind(wxEVT_KILL_FOCUS, &TemplateContent::HandleKillFocus, this);
}

// Matches by address, so a window nested inside a control is not found. The result points into
// m_made and is good only until a control is adopted, replaced or destroyed.
const TemplateContent::Made* TemplateContent::Find(const wxObject* window) const
{
    for (const Made& made : m_made)
        if (made.window == window)
            return &made;
    return nullptr;
}

void TemplateContent::Notify(int id, int code)
{
    // The handlers all reach the sink through here, so this one flag silences them together while
    // TransferToControls runs.
    if (m_sink && !m_transferring)
        m_sink(id, code);
}

void TemplateContent::HandleCommandEvent(wxCommandEvent& event)
{
    const Made* made = Find(event.GetEventObject());
    if (!made) {
        // The sender is not one of this content's controls, for example a button on a page inside
        // the host. Unless foreign buttons are taken, the event goes on to other handlers; events
        // of own controls end in this method.
        if (m_takesForeignButtons && event.GetEventType() == wxEVT_BUTTON)
            Notify(event.GetId(), BN_CLICKED);
        else
            event.Skip();
        return;
    }
    wxEventType type = event.GetEventType();
    // Stands for buttons, check boxes, radios and toggles; the branches below change it for the
    // other types.
    int code = BN_CLICKED;
    if (type == wxEVT_TEXT) {
        // Other kinds can send text events as well; a combo box reports its choice through
        // CBN_SELCHANGE alone.
        if (made->kind != ControlKind::Edit)
            return;
        code = EN_CHANGE;
    } else if (type == wxEVT_LISTBOX) {
        code = LBN_SELCHANGE;
    } else if (type == wxEVT_LISTBOX_DCLICK) {
        code = LBN_DBLCLK;
    } else if (type == wxEVT_COMBOBOX) {
        code = CBN_SELCHANGE;
    } else if (type == wxEVT_TOGGLEBUTTON && made->kind == ControlKind::RadioButton) {
        // The toggle has already changed when the event arrives, so an unchecked state means that
        // the pressed radio was pressed again. It is pressed back in without a notification, as
        // the choice has not changed.
        if (!IsControlChecked(made->window)) {
            // A push-like radio stays pressed: pressing it again does not release it.
            SetControlChecked(made->window, true);
            return;
        }
        // The others are released before the notification, so the sink already finds a single
        // pressed radio in the group.
        UncheckPushLikeRadios(*made);
    }
    Notify(made->id, code);
}

void TemplateContent::UncheckPushLikeRadios(const Made& checked)
{
    for (Made& other : m_made)
        if (other.group == checked.group && other.window != checked.window && other.kind == ControlKind::RadioButton)
            SetControlChecked(other.window, false);
}

void TemplateContent::HandleListEvent(wxListEvent& event)
{
    // kListEvents holds two types, so whatever is not a selection is an activation, reported as
    // NM_DBLCLK.
    if (const Made* made = Find(event.GetEventObject()))
        Notify(made->id, event.GetEventType() == wxEVT_LIST_ITEM_SELECTED ? LVN_ITEMCHANGED : NM_DBLCLK);
    event.Skip();
}

void TemplateContent::HandleScrollEvent(wxScrollEvent& event)
{
    if (const Made* made = Find(event.GetEventObject()))
        for (auto [type, code] : kScrollCodes)
            if (type == event.GetEventType())
                Notify(made->id, code);
    event.Skip();
}

void TemplateContent::HandleKillFocus(wxFocusEvent& event)
{
    if (const Made* made = Find(event.GetEventObject()))
        Notify(made->id, EN_KILLFOCUS);
    // The toolkit does its own work on focus changes, so the event must be passed on.
    event.Skip();
}

void TemplateContent::HandleControlDestroyed(wxWindowDestroyEvent& event)
{
    wxObject* gone = event.GetEventObject();
    // Destroy events travel up from nested windows too, so the address decides; a window that is
    // not in m_made changes nothing here.
    auto it = std::find_if(m_made.begin(), m_made.end(), [gone](const Made& made) { return made.window == gone; });
    if (it != m_made.end()) {
        // With a shared id the entry may belong to another control that is still alive; it is
        // erased only when it names the one that is going.
        if (auto named = m_byId.find(it->id); named != m_byId.end() && named->second == it->window)
            m_byId.erase(named);
        m_made.erase(it);
    }
    event.Skip();
}

bool TemplateContent::ReplaceControl(int id, wxWindow* replacement)
{
    UI_ASSERT_THREAD();
    auto it = std::find_if(m_made.begin(), m_made.end(), [id](const Made& made) { return made.id == id; });
    // Nothing has been changed when this returns false, and the replacement is still the caller's
    // to deal with. Id -1 is refused because it does not single out one control.
    if (id == -1 || it == m_made.end() || !replacement || replacement->GetParent() != m_host)
        return false;
    // A copy, because the erase below ends the life of the record the iterator points to.
    Made made = *it;
    wxWindow* old = made.window;
    // Without its handlers the old control can neither notify the sink as it loses the focus nor
    // come back through HandleControlDestroyed.
    old->Unbind(wxEVT_DESTROY, &TemplateContent::HandleControlDestroyed, this);
    if (made.kind == ControlKind::Edit)
        old->Unbind(wxEVT_KILL_FOCUS, &TemplateContent::HandleKillFocus, this);
    m_made.erase(it);
    m_byId.erase(id);
    replacement->SetId(id);
    // Size and tab position are read from the old control, so it has to live until both are taken
    // over and is destroyed last.
    replacement->SetSize(old->GetRect());
    replacement->MoveAfterInTabOrder(old);
    made.window = replacement;
    Adopt(made);
    DestroyWindow(old);
    return true;
}

void TemplateContent::Bind(int id, std::unique_ptr<ControlBinding> binding)
{
    UI_ASSERT_THREAD();
    // One binding per id: a second one replaces the first. A radio group is stored under its first
    // id.
    m_bindings[id] = std::move(binding);
}

wxWindow* TemplateContent::MakeControl(wxWindow* host, const ControlTemplate& ct, const ResourceSource* images)
{
    wxRect r = CreatedControlRect(ct.kind, TemplateRectToPixels(m_units, ct.x, ct.y, ct.cx, ct.cy), m_units);
    wxString text = wxString::FromUTF8(ct.text ? ct.text : "");
    wxPoint pos = r.GetPosition();
    wxSize size = r.GetSize();
    // Centre wins when a template sets both alignment bits.
    long align = (ct.style & STYLE_ALIGN_CENTER)  ? wxALIGN_CENTRE_HORIZONTAL
                 : (ct.style & STYLE_ALIGN_RIGHT) ? wxALIGN_RIGHT
                                                  : wxALIGN_LEFT;
    long border = (ct.style & STYLE_BORDER) ? wxBORDER_SIMPLE : wxBORDER_NONE;
    switch (ct.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new wxButton(host, ct.id, text, pos, size);
        if (!FitsTheToolkitsButton(button, size.x)) {
            // The theme's padding would not fit inside the template's size: the button goes
            // without it, its label centred in the same place.
            delete button;
            button = new wxButton(host, ct.id, text, pos, size, wxBU_EXACTFIT);
        }
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new wxCheckBox(host, ct.id, text, pos, size);
        FitIndicatorInto(box, size.y);
        return box;
    }
    case ControlKind::RadioButton: {
        auto* box = new wxRadioButton(host, ct.id, text, pos, size);
        FitIndicatorInto(box, size.y);
        return box;
    }
    case ControlKind::GroupBox:
        return new wxStaticBox(host, ct.id, text, pos, size);
    case ControlKind::Text:
        // wxST_NO_AUTORESIZE keeps the template rectangle when the label is changed later.
        return new wxStaticText(host, ct.id, text, pos, size, align | wxST_NO_AUTORESIZE | border);
    case ControlKind::Picture: {
        wxBitmap bitmap = (images && ct.imageId) ? LoadBitmapResource(*images, ct.imageId) : wxBitmap();
        // Without a loadable image the control gets a bitmap of its rectangle's size, so it keeps
        // its place in the layout.
        return new wxStaticBitmap(host, ct.id, bitmap.IsOk() ? bitmap : wxBitmap(size.x, size.y), pos, size);
    }
    case ControlKind::Edit: {
        // A field without STYLE_BORDER passes no border flag at all, which leaves the toolkit's
        // default frame rather than removing it.
        long style = border == wxBORDER_NONE ? 0 : border;
        if (ct.style & STYLE_READONLY)
            style |= wxTE_READONLY;
        if (ct.style & STYLE_MULTILINE)
            style |= wxTE_MULTILINE;
        if (ct.style & STYLE_ALIGN_CENTER)
            style |= wxTE_CENTRE;
        if (ct.style & STYLE_ALIGN_RIGHT)
            style |= wxTE_RIGHT;
        return new wxTextCtrl(host, ct.id, text, pos, size, style);
    }
    case ControlKind::ListBox:
        return new wxListBox(host, ct.id, pos, size);
    case ControlKind::ComboBox:
        return new wxComboBox(host, ct.id, text, pos, size, 0, nullptr, wxCB_READONLY);
    case ControlKind::Slider:
        return new wxSlider(host, ct.id, 0, 0, 100, pos, size,
                            (ct.style & STYLE_VERTICAL) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
    case ControlKind::Progress: {
        auto* bar = new ProgressBar();
        bar->Create(host, ct.id, pos, size, (ct.style & STYLE_VERTICAL) != 0);
        return bar;
    }
    case ControlKind::Spin:
        return new wxSpinButton(host, ct.id, pos, size, (ct.style & STYLE_VERTICAL) ? wxSP_VERTICAL : wxSP_HORIZONTAL);
    case ControlKind::ReportList:
        return new wxListCtrl(host, ct.id, pos, size, wxLC_REPORT | border);
    case ControlKind::Placeholder:
        return new wxWindow(host, ct.id, pos, size, wxBORDER_NONE);
    }
    // Reached for a kind the switch does not know; Build then skips the entry.
    return nullptr;
}

wxWindow* TemplateContent::Control(int id) const
{
    UI_ASSERT_THREAD();
    auto it = m_byId.find(id);
    // Id -1 always gives null, since Adopt does not index unnamed controls.
    return it == m_byId.end() ? nullptr : it->second;
}

bool TemplateContent::TransferToControls()
{
    UI_ASSERT_THREAD();
    // Values put in by the dialog are not the user's edits: no notifications while they move.
    m_transferring = true;
    for (auto& [id, binding] : m_bindings)
        binding->ToControls(*this);
    m_transferring = false;
    return true;
}

bool TemplateContent::TransferFromControls()
{
    UI_ASSERT_THREAD();
    // Bindings run in the order of their ids and stop at the first refusal. With 10, 11 and 12
    // bound and 11 refusing, the value of 10 has been copied and that of 12 is untouched, so a
    // false result can leave the members partly updated.
    for (auto& [id, binding] : m_bindings)
        if (!binding->FromControls(*this))
            return false;
    return true;
}

wxColour TemplateContent::ApplyColors(wxWindow* host, const ColorAnswer& answer)
{
    UI_ASSERT_THREAD();
    // Stays an invalid colour when the host's question is declined, so the caller can tell with
    // IsOk.
    wxColour hostBack;
    CtlColors own;
    if (answer(CTLCOLOR_DLG, host, own)) {
        hostBack = own.back;
        host->SetBackgroundColour(own.back);
        host->SetForegroundColour(own.text);
    }
    // The answer is called while m_made is being walked, so it must not create, replace or destroy
    // controls of this content.
    for (const Made& made : m_made)
        ApplyMadeColors(made, answer);
    host->Refresh();
    return hostBack;
}

bool TemplateContent::ApplyColorsTo(wxWindow* control, const ColorAnswer& answer)
{
    UI_ASSERT_THREAD();
    for (const Made& made : m_made)
        if (made.window == control) {
            ApplyMadeColors(made, answer);
            return true;
        }
    return false;
}

void TemplateContent::ApplyMadeColors(const Made& made, const ColorAnswer& answer)
{
    CtlColorKind kind = CtlColorKindOf(made.kind, made.style);
    CtlColors colors;
    // An edit takes its window's colours when the window answers for it, and its own (the
    // reflected answer) only when the window declines: the dialogs colour their fields with their
    // scheme, and a field's own colours are those of its description (black on black for the name
    // and count fields of the template library). Other controls that colour themselves come first.
    auto* self = dynamic_cast<CtlColorAnswerer*>(made.window);
    const bool windowFirst = kind == CTLCOLOR_EDIT;
    // An edit asks the window and then itself; other kinds ask themselves and then the window. The
    // test on windowFirst further down keeps a window that declined an edit from being asked
    // twice.
    bool answered = windowFirst && answer(kind, made.window, colors);
    if (!answered && self)
        answered = self->AnswerCtlColor(kind, colors);
    if (!answered && !windowFirst)
        answered = answer(kind, made.window, colors);
    // A stock push button keeps the theme's face and text: a colour answer for buttons colours the
    // ground around a themed button, and its text colour on the face reads grey on grey.
    bool stockButton = (made.kind == ControlKind::PushButton || made.kind == ControlKind::DefPushButton) && !self;
    // The window is still asked about a stock button, but its answer is not applied. A button that
    // answers for itself is not stock and does get its colours.
    if (answered && !stockButton) {
        // Either colour may be left unset in an answer; the control then keeps the one it has.
        if (colors.back.IsOk())
            made.window->SetBackgroundColour(colors.back);
        if (colors.text.IsOk())
            made.window->SetForegroundColour(colors.text);
        made.window->Refresh();
    }
}

}  // namespace ui
