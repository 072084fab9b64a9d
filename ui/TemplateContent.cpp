#include "ui/TemplateContent.h"

#include "ui/ControlMetrics.h"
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

#include <charconv>

namespace ui {

wxFont TemplateFont(const DialogTemplate& tmpl)
{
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
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
    dc.SelectObject(wxNullBitmap);
    DialogUnits units;
    units.baseX = (w / 26 + 1) / 2;
    units.baseY = h;
    if (units.baseX <= 0)
        units.baseX = 6;
    if (units.baseY <= 0)
        units.baseY = 13;
    return units;
}

wxRect TemplateRectToPixels(const DialogUnits& units, int x, int y, int cx, int cy)
{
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

wxString ControlText(wxWindow* control)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        return edit->GetValue();
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        return combo->GetValue();
    return control->GetLabel();
}

void SetControlText(wxWindow* control, const wxString& text)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        edit->ChangeValue(text);
    else if (auto* combo = dynamic_cast<wxComboBox*>(control))
        combo->SetValue(text);
    else
        control->SetLabel(text);
}

}  // namespace

void TemplateContent::Build(wxWindow* host, const DialogTemplate& tmpl, const ResourceSource* images)
{
    UI_ASSERT_THREAD();
    m_template = &tmpl;
    wxFont font = TemplateFont(tmpl);
    host->SetFont(font);
    m_units = MeasureDialogUnits(font);
    host->SetClientSize(m_units.ToPixelsX(tmpl.cx), m_units.ToPixelsY(tmpl.cy));
    for (uint16_t i = 0; i < tmpl.controlCount; ++i) {
        const ControlTemplate& ct = tmpl.controls[i];
        wxWindow* control = MakeControl(host, ct, images);
        if (!control)
            continue;
        if (ct.style & STYLE_HIDDEN)
            control->Hide();
        if (ct.style & STYLE_DISABLED)
            control->Disable();
        m_made.push_back({control, ct.kind, ct.style});
        if (ct.id != -1)
            m_byId[ct.id] = control;
        if (ct.kind == ControlKind::DefPushButton) {
            m_defaultId = ct.id;
            if (auto* button = dynamic_cast<wxButton*>(control))
                button->SetDefault();
        }
    }
}

wxWindow* TemplateContent::MakeControl(wxWindow* host, const ControlTemplate& ct, const ResourceSource* images)
{
    wxRect r = CreatedControlRect(ct.kind, TemplateRectToPixels(m_units, ct.x, ct.y, ct.cx, ct.cy), m_units);
    wxString text = wxString::FromUTF8(ct.text ? ct.text : "");
    wxPoint pos = r.GetPosition();
    wxSize size = r.GetSize();
    long align = (ct.style & STYLE_ALIGN_CENTER) ? wxALIGN_CENTRE_HORIZONTAL
                 : (ct.style & STYLE_ALIGN_RIGHT) ? wxALIGN_RIGHT
                                                  : wxALIGN_LEFT;
    long border = (ct.style & STYLE_BORDER) ? wxBORDER_SIMPLE : wxBORDER_NONE;
    switch (ct.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        return new wxButton(host, ct.id, text, pos, size);
    case ControlKind::CheckBox:
        return new wxCheckBox(host, ct.id, text, pos, size);
    case ControlKind::RadioButton:
        return new wxRadioButton(host, ct.id, text, pos, size);
    case ControlKind::GroupBox:
        return new wxStaticBox(host, ct.id, text, pos, size);
    case ControlKind::Text:
        return new wxStaticText(host, ct.id, text, pos, size, align | wxST_NO_AUTORESIZE | border);
    case ControlKind::Picture: {
        wxBitmap bitmap = (images && ct.imageId) ? LoadBitmapResource(*images, ct.imageId) : wxBitmap();
        return new wxStaticBitmap(host, ct.id, bitmap.IsOk() ? bitmap : wxBitmap(size.x, size.y), pos, size);
    }
    case ControlKind::Edit: {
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
    case ControlKind::Progress:
        return new wxGauge(host, ct.id, 100, pos, size, (ct.style & STYLE_VERTICAL) ? wxGA_VERTICAL : wxGA_HORIZONTAL);
    case ControlKind::Spin:
        return new wxSpinButton(host, ct.id, pos, size, (ct.style & STYLE_VERTICAL) ? wxSP_VERTICAL : wxSP_HORIZONTAL);
    case ControlKind::ReportList:
        return new wxListCtrl(host, ct.id, pos, size, wxLC_REPORT | border);
    case ControlKind::Placeholder:
        return new wxWindow(host, ct.id, pos, size, wxBORDER_NONE);
    }
    return nullptr;
}

wxWindow* TemplateContent::Control(int id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

bool TemplateContent::TransferToControls()
{
    for (auto& [id, binding] : m_bindings) {
        wxWindow* control = Control(id);
        if (!control)
            continue;
        switch (binding.kind) {
        case BindingKind::Text:
            SetControlText(control, wxString::FromUTF8(*static_cast<std::string*>(binding.value)));
            break;
        case BindingKind::Int:
            SetControlText(control, wxString::Format("%d", *static_cast<int*>(binding.value)));
            break;
        case BindingKind::Check:
            if (auto* check = dynamic_cast<wxCheckBox*>(control))
                check->SetValue(*static_cast<int*>(binding.value) != 0);
            else if (auto* radio = dynamic_cast<wxRadioButton*>(control))
                radio->SetValue(*static_cast<int*>(binding.value) != 0);
            break;
        }
    }
    return true;
}

bool TemplateContent::TransferFromControls()
{
    for (auto& [id, binding] : m_bindings) {
        wxWindow* control = Control(id);
        if (!control)
            continue;
        switch (binding.kind) {
        case BindingKind::Text:
            *static_cast<std::string*>(binding.value) = ControlText(control).utf8_string();
            break;
        case BindingKind::Int: {
            std::string text = ControlText(control).utf8_string();
            const char* begin = text.data();
            const char* end = text.data() + text.size();
            while (begin < end && *begin == ' ')
                ++begin;
            int parsed = 0;
            auto [stop, ec] = std::from_chars(begin, end, parsed);
            if (ec != std::errc() || stop == begin) {
                control->SetFocus();
                return false;
            }
            *static_cast<int*>(binding.value) = parsed;
            break;
        }
        case BindingKind::Check:
            if (auto* check = dynamic_cast<wxCheckBox*>(control))
                *static_cast<int*>(binding.value) = check->GetValue() ? 1 : 0;
            else if (auto* radio = dynamic_cast<wxRadioButton*>(control))
                *static_cast<int*>(binding.value) = radio->GetValue() ? 1 : 0;
            break;
        }
    }
    return true;
}

wxColour TemplateContent::ApplyColors(wxWindow* host, const ColorAnswer& answer)
{
    wxColour hostBack;
    CtlColors own;
    if (answer(CTLCOLOR_DLG, host, own)) {
        hostBack = own.back;
        host->SetBackgroundColour(own.back);
        host->SetForegroundColour(own.text);
    }
    for (Made& made : m_made) {
        CtlColorKind kind = CtlColorKindOf(made.kind, made.style);
        CtlColors colors;
        bool answered = false;
        if (auto* self = dynamic_cast<CtlColorAnswerer*>(made.window))
            answered = self->AnswerCtlColor(kind, colors);
        if (!answered)
            answered = answer(kind, made.window, colors);
        // A stock push button keeps the theme's face and text: a colour answer for buttons colours the
        // ground around a themed button, and its text colour on the face reads grey on grey.
        bool stockButton = (made.kind == ControlKind::PushButton || made.kind == ControlKind::DefPushButton) &&
                           !dynamic_cast<CtlColorAnswerer*>(made.window);
        if (answered && !stockButton) {
            if (colors.back.IsOk())
                made.window->SetBackgroundColour(colors.back);
            if (colors.text.IsOk())
                made.window->SetForegroundColour(colors.text);
            made.window->Refresh();
        }
    }
    host->Refresh();
    return hostBack;
}

}  // namespace ui
