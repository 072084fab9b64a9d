/*
 * Moves values between bound variables and the controls of a template window, in both directions.
 * Each binding looks its control up by id at every transfer and writes through a plain pointer, so
 * the variable has to outlive the binding. The helpers at the top hide the differences between
 * widget classes by testing the actual type. A missing control is passed over without failing the
 * transfer; only IntBinding can refuse one.
 */
#include "ui/ControlBindings.h"

#include "ui/TemplateContent.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/vlbox.h>

#include <charconv>

namespace ui {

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
    // ChangeValue, unlike SetValue, sends no text event, so filling an edit field from its
    // variable does not look like typing to the window's handlers.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        edit->ChangeValue(text);
    else if (auto* combo = dynamic_cast<wxComboBox*>(control))
        combo->SetValue(text);
    else
        control->SetLabel(text);
}

// The selection of a list-like control: an item container (list box, combo box, owner-drawn
// combo), an owner-drawn list box, or a report list.
int SelectionOf(wxWindow* control)
{
    if (auto* items = dynamic_cast<wxItemContainerImmutable*>(control))
        return items->GetSelection();
    if (auto* vlist = dynamic_cast<wxVListBox*>(control))
        return vlist->GetSelection();
    // Searching from -1 finds the first selected row; with several selected the others are not
    // reported. No selection gives -1, as for the other controls.
    if (auto* report = dynamic_cast<wxListCtrl*>(control))
        return int(report->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
    return -1;
}

void Select(wxWindow* control, int index)
{
    if (auto* items = dynamic_cast<wxItemContainerImmutable*>(control)) {
        // An index outside the list clears the selection instead of reaching the control. With
        // three items, 2 selects the last, while 3 and -1 both become wxNOT_FOUND. The sign is
        // tested first because a negative index cast to unsigned would turn into a huge number.
        items->SetSelection(index >= 0 && unsigned(index) < items->GetCount() ? index : wxNOT_FOUND);
    } else if (auto* vlist = dynamic_cast<wxVListBox*>(control)) {
        vlist->SetSelection(index >= 0 && size_t(index) < vlist->GetItemCount() ? index : wxNOT_FOUND);
    } else if (auto* report = dynamic_cast<wxListCtrl*>(control)) {
        // A report list can hold several selected rows, and selecting another need not release
        // them, so each is cleared first. An index out of range therefore leaves nothing selected.
        for (long row = report->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = report->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            report->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        if (index >= 0 && index < report->GetItemCount())
            report->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
}

}  // namespace

bool IsControlChecked(const wxWindow* control)
{
    if (auto* check = dynamic_cast<const wxCheckBox*>(control))
        return check->GetValue();
    if (auto* radio = dynamic_cast<const wxRadioButton*>(control))
        return radio->GetValue();
    if (auto* toggle = dynamic_cast<const wxToggleButton*>(control))
        return toggle->GetValue();
    return false;
}

void SetControlChecked(wxWindow* control, bool checked)
{
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
        check->SetValue(checked);
    } else if (auto* toggle = dynamic_cast<wxToggleButton*>(control)) {
        toggle->SetValue(checked);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
        // Checking a radio, or unchecking one that is already off, can be set directly. Only
        // switching off the checked radio needs the detour through its group below.
        if (checked || !radio->GetValue()) {
            radio->SetValue(checked);
            return;
        }
        // The toolkit keeps one radio of a group checked; the group's hidden member takes it.
        for (wxRadioButton* member = radio->GetFirstInGroup(); member; member = member->GetNextInGroup())
            if (member->GetName() == kHiddenRadioName) {
                member->SetValue(true);
                return;
            }
        // Reached only when the group has no hidden member to take the check.
        radio->SetValue(false);
    }
}

void TextBinding::ToControls(const TemplateContent& content)
{
    if (wxWindow* control = content.Control(m_id))
        SetControlText(control, wxString::FromUTF8(*m_value));
}

bool TextBinding::FromControls(const TemplateContent& content)
{
    if (wxWindow* control = content.Control(m_id))
        *m_value = ControlText(control).utf8_string();
    return true;
}

void IntBinding::ToControls(const TemplateContent& content)
{
    if (wxWindow* control = content.Control(m_id))
        SetControlText(control, wxString::Format("%d", *m_value));
}

bool IntBinding::FromControls(const TemplateContent& content)
{
    wxWindow* control = content.Control(m_id);
    if (!control)
        return true;
    std::string text = ControlText(control).utf8_string();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars does not skip leading blanks itself, so without this loop " 42" would be
    // refused.
    while (begin < end && *begin == ' ')
        ++begin;
    int parsed = 0;
    auto [stop, ec] = std::from_chars(begin, end, parsed);
    // Parsing stops at the first character that cannot continue the number, and the rest is
    // ignored: "42 mm" gives 42. Empty text, "abc" or a number too large for int is refused; the
    // bound value then keeps its old content and the focus moves to the field.
    if (ec != std::errc() || stop == begin) {
        control->SetFocus();
        return false;
    }
    *m_value = parsed;
    return true;
}

void CheckBinding::ToControls(const TemplateContent& content)
{
    if (wxWindow* control = content.Control(m_id))
        SetControlChecked(control, *m_value != 0);
}

bool CheckBinding::FromControls(const TemplateContent& content)
{
    // Any nonzero value checks the control, but reading back normalises it: a 5 returns as 1.
    if (wxWindow* control = content.Control(m_id))
        *m_value = IsControlChecked(control) ? 1 : 0;
    return true;
}

void ListIndexBinding::ToControls(const TemplateContent& content)
{
    if (wxWindow* control = content.Control(m_id))
        Select(control, *m_value);
}

bool ListIndexBinding::FromControls(const TemplateContent& content)
{
    // An index that was out of range when shown comes back as -1, because Select cleared the
    // selection for it.
    if (wxWindow* control = content.Control(m_id))
        *m_value = SelectionOf(control);
    return true;
}

void ComboIndexBinding::ToControls(const TemplateContent& content)
{
    // Going through the item container interface lets plain and owner-drawn combo boxes share this
    // code. The range guard works as in Select.
    if (auto* combo = content.Control<wxItemContainerImmutable>(m_id))
        combo->SetSelection(*m_value >= 0 && unsigned(*m_value) < combo->GetCount() ? *m_value : wxNOT_FOUND);
}

bool ComboIndexBinding::FromControls(const TemplateContent& content)
{
    if (auto* combo = content.Control<wxItemContainerImmutable>(m_id))
        *m_value = combo->GetSelection();
    return true;
}

void RadioGroupBinding::ToControls(const TemplateContent& content)
{
    // Unchecking first: checking one radio of a group unchecks the rest by itself, but push-like
    // members are plain toggles.
    for (int id = m_first; id <= m_last; ++id)
        if (wxWindow* control = content.Control(id); control && id - m_first != *m_value)
            SetControlChecked(control, false);
    // The sign test matters because -1 would address the id just before the group: with a first id
    // of 100 that is 99, possibly an unrelated control. For -1 the loop above has already
    // unchecked the whole group.
    if (wxWindow* control = content.Control(m_first + *m_value); control && *m_value >= 0)
        SetControlChecked(control, true);
}

bool RadioGroupBinding::FromControls(const TemplateContent& content)
{
    *m_value = -1;
    // The lowest checked id wins, which matters for push-like members, since several of those can
    // be down at once. With ids 100 to 102 and 101 checked, the result is 1.
    for (int id = m_first; id <= m_last; ++id)
        if (wxWindow* control = content.Control(id); control && IsControlChecked(control)) {
            *m_value = id - m_first;
            break;
        }
    return true;
}

void SliderBinding::ToControls(const TemplateContent& content)
{
    // The position is copied unscaled, so the bound value is in the slider's own units.
    if (auto* slider = content.Control<wxSlider>(m_id))
        slider->SetValue(*m_value);
}

bool SliderBinding::FromControls(const TemplateContent& content)
{
    if (auto* slider = content.Control<wxSlider>(m_id))
        *m_value = slider->GetValue();
    return true;
}

}  // namespace ui
