/*
 * Moves integers, floats and validated text in and out of edit fields through callbacks that
 * decide what is acceptable, and styles the fields. The order of use matters: create the window,
 * set the kind word, hand over the callbacks, then set and read values. A setter asks its callback
 * first and changes the text only when that accepts, while a getter works from the text as it
 * stands. Callbacks see Windows-1252 of at most 255 bytes; the toolkit side is Unicode.
 */
#include "console/screen/EditTextExtend.h"

#include "platform/TextCodec.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/settings.h>

int64_t EditWheelParam(int wheelDelta, bool controlDown)
{
    // The mask keeps a negative turn out of bit 16: -120 becomes 0xFF88, and 0x1FF88 with Ctrl
    // held. A receiver has to sign-extend the low 16 bits.
    return (controlDown ? 0x10000 : 0) | (int64_t(wheelDelta) & 0xFFFF);
}

bool CEditTextExtend::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    UI_ASSERT_THREAD();
    if (!wxTextCtrl::Create(parent, id, wxEmptyString, pos, size, style))
        return false;
    Bind(wxEVT_MOUSEWHEEL, &CEditTextExtend::HandleWheel, this);
    return true;
}

void ApplyTextStyle(TextStyleState& state, wxWindow& control, int flags, uint32_t back, uint32_t text,
                    const wxFont* font, wxSystemColour sysBack)
{
    UI_ASSERT_THREAD();
    if (control.GetFont().IsOk())
        state.current = control.GetFont();
    state.given = font && font->IsOk() ? *font : wxFont(wxFontInfo(8).Family(wxFONTFAMILY_TELETYPE));
    // With both font flags the given font wins, being tested last. With neither, the effective
    // font of the previous call stays, and on a first call the system's GUI font fills in below.
    if (flags & TEXT_STYLE_KEEP_FONT)
        state.effective = state.current;
    if (flags & TEXT_STYLE_GIVEN_FONT)
        state.effective = state.given;
    if (!state.effective.IsOk())
        state.effective = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Each attribute is written on or off, so a font kept from an earlier bold call turns normal
    // when the flag is absent.
    state.effective.SetWeight((flags & TEXT_STYLE_BOLD) ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    state.effective.SetStyle((flags & TEXT_STYLE_ITALIC) ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    state.effective.SetUnderlined((flags & TEXT_STYLE_UNDERLINE) != 0);
    state.effective.SetStrikethrough((flags & TEXT_STYLE_STRIKEOUT) != 0);
    control.SetFont(state.effective);
    state.back = (flags & TEXT_STYLE_SYS_BACK) ? ui::ToColorRef(wxSystemSettings::GetColour(sysBack)) : back;
    state.text =
        (flags & TEXT_STYLE_SYS_TEXT) ? ui::ToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)) : text;
    state.styled = true;
    control.SetBackgroundColour(ui::FromColorRef(state.back));
    control.SetForegroundColour(ui::FromColorRef(state.text));
    control.Refresh();
}

void PostEditWheel(wxWindow* field, const wxMouseEvent& wheel)
{
    if (wxWindow* parent = field ? field->GetParent() : nullptr)
        ui::PostUiMessage(ui::HandleOf(parent), ui::WM_CONSOLE_COMMAND, CONSOLE_CMD_EDIT_WHEEL,
                          EditWheelParam(wheel.GetWheelRotation(), wheel.ControlDown()));
}

void CEditTextExtend::SetTextStyle(int flags, uint32_t back, uint32_t text, const wxFont* font)
{
    // The members go in as well as out, since a call with neither font flag builds on the last
    // effective font.
    TextStyleState state{m_current, m_given, m_effective, m_back, m_text, m_styled};
    ApplyTextStyle(state, *this, flags, back, text, font, wxSYS_COLOUR_WINDOW);
    m_current = state.current;
    m_given = state.given;
    m_effective = state.effective;
    m_back = state.back;
    m_text = state.text;
    m_styled = state.styled;
    // The window holding the field answers for its colours before the field does.
    ui::ApplyCtlColorsAround(this);
}

bool CEditTextExtend::AnswerCtlColor(ui::CtlColorKind, ui::CtlColors& colors)
{
    // An unstyled field must not answer: its two colours are still 0, which would give black on
    // black.
    if (!m_styled)
        return false;
    colors.back = ui::FromColorRef(m_back);
    colors.text = ui::FromColorRef(m_text);
    return true;
}

void CEditTextExtend::HandleWheel(wxMouseEvent& event)
{
    PostEditWheel(this, event);
    event.Skip();
}

bool CXPOPUPEditTextCtrl::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    if (!CEditTextExtend::Create(parent, id, pos, size, style))
        return false;
    // Only the operator's typing reaches the owner: the control's own writes are guarded.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        if (!m_changeGuard && m_onChange && m_changeData)
            m_onChange(m_changeData);
        event.Skip();
    });
    return true;
}

void CXPOPUPEditTextCtrl::SetCallbacks(const EditCallbacks& callbacks)
{
    m_callbacks = callbacks;
    // The remembered text came from the previous formatter, so the next integer read must go
    // through the new parser.
    m_shownFromValue = false;
    // The kind word is tested at this moment; setting it to 32 afterwards puts no limit on the
    // field.
    if (KindWord() == 32)
        SetMaxLength(unsigned(uint32_t(callbacks.validatorC1)));
}

std::string CXPOPUPEditTextCtrl::FieldText() const
{
    std::string text = platform::Utf8ToCp1252(wxTextCtrl::GetValue().utf8_string());
    if (text.size() > 255)
        text.resize(255);
    return text;
}

void CXPOPUPEditTextCtrl::ShowOwnText(const std::string& cp1252)
{
    m_changeGuard = 1;
    ChangeValue(wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252)));
    SelectAll();
    ShowPosition(GetLastPosition());
    m_changeGuard = 0;
}

int CXPOPUPEditTextCtrl::SetValidatedText(const std::string& text)
{
    // The validator judges the text already cut, so what it accepts is what is shown. A refusal
    // leaves the old text in place, and without a validator any text passes.
    std::string cut = text.substr(0, 255);
    if (m_callbacks.validator && !m_callbacks.validator(cut.c_str(), m_callbacks.validatorC1, m_callbacks.validatorC2))
        return 0;
    ShowOwnText(cut);
    m_shownFromValue = false;
    return 1;
}

int32_t CXPOPUPEditTextCtrl::GetIntValue() const
{
    int32_t value = 0;
    // One changed character makes the comparison fail and hands the decision to the parser; typing
    // the same text back restores the stored number.
    if (m_callbacks.intParser && m_shownFromValue && FieldText() == m_shownText)
        return m_shownValue;
    if (!m_callbacks.intParser ||
        !m_callbacks.intParser(FieldText().c_str(), &value, m_callbacks.intParserC1, m_callbacks.intParserC2))
        return -1;
    return value;
}

int CXPOPUPEditTextCtrl::SetValue(int32_t value)
{
    char text[256] = {};
    if (!m_callbacks.intFormatter ||
        !m_callbacks.intFormatter(text, value, m_callbacks.intFormatterC1, m_callbacks.intFormatterC2))
        return 0;
    // Ends the string even when the formatter filled all 256 bytes.
    text[255] = '\0';
    ShowOwnText(text);
    m_shownText = text;
    m_shownValue = value;
    m_shownFromValue = true;
    return 1;
}

float CXPOPUPEditTextCtrl::GetFloatValue() const
{
    float value = 0;
    if (!m_callbacks.floatParser ||
        !m_callbacks.floatParser(FieldText().c_str(), &value, m_callbacks.floatParserC1, m_callbacks.floatParserC2))
        return -1.0f;
    return value;
}

int CXPOPUPEditTextCtrl::SetFloatValue(float value)
{
    char text[256] = {};
    if (!m_callbacks.floatFormatter ||
        !m_callbacks.floatFormatter(text, value, m_callbacks.floatFormatterC1, m_callbacks.floatFormatterC2))
        return 0;
    text[255] = '\0';
    ShowOwnText(text);
    // An integer remembered from SetValue no longer describes the field, even if the two texts
    // look alike.
    m_shownFromValue = false;
    return 1;
}

long EditAlignmentStyle(uint32_t editStyle)
{
    if (editStyle & 0x1)
        return wxTE_CENTRE;
    if (editStyle & 0x2)
        return wxTE_RIGHT;
    return wxTE_LEFT;
}

void CXPOPUPEditTextCtrl::ChangeEditStyle(uint32_t remove, uint32_t add)
{
    UI_ASSERT_THREAD();
    const uint32_t before = m_editStyle;
    // Removal comes first, so a bit in both arguments ends up set: 0x1 with remove 0x3 and add 0x2
    // becomes 0x2, right aligned.
    m_editStyle = (m_editStyle & ~remove) | add;
    SetWindowStyleFlag((GetWindowStyleFlag() & ~(wxTE_LEFT | wxTE_CENTRE | wxTE_RIGHT)) |
                       EditAlignmentStyle(m_editStyle));
    // Typed letters go in as capitals (the toolkit's own upper-case entry leaves the caret at the
    // start after each key, which reverses what is typed).
    if ((m_editStyle & 0x8) && !(before & 0x8))
        Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
            const wxChar typed = event.GetUnicodeKey();
            // The handler stays bound after the upper-case bit is cleared, so it tests the bit at
            // each key. Keys it does not turn into capitals are skipped on to the toolkit.
            if (!(m_editStyle & 0x8) || typed == WXK_NONE || !wxIslower(typed) || event.HasAnyModifiers()) {
                event.Skip();
                return;
            }
            WriteText(wxString(wxChar(wxToupper(typed))));
        });
}

void CXPOPUPEditTextCtrl::SetMarginsLeftRight(int left, int)
{
    // The toolkit's entries take a left margin only. Setting one restyles the entry, which costs
    // more than the rest of a popup's opening: only a change is made.
    if (left == m_leftMargin)
        return;
    SetMargins(left);
    m_leftMargin = left;
}
