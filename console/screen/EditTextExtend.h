#pragma once
// The console's edit fields: CEditTextExtend gives an edit its own font and colours and reports the
// mouse wheel to its dialog; CXPOPUPEditTextCtrl turns text into values and back through the five
// callbacks its dialog hands it, without knowing what it edits.
#include "ui/DrawingObjects.h"
#include "ui/TemplateDialog.h"

#include <wx/settings.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <string>

struct ListFontSpec;

// Text style flags of SetTextStyle (shared with the static and list box variants).
enum TextStyleFlag : int {
    TEXT_STYLE_KEEP_FONT = 0x001,
    TEXT_STYLE_GIVEN_FONT = 0x002,
    TEXT_STYLE_BOLD = 0x004,
    TEXT_STYLE_ITALIC = 0x008,
    TEXT_STYLE_UNDERLINE = 0x010,
    TEXT_STYLE_STRIKEOUT = 0x020,
    TEXT_STYLE_SYS_BACK = 0x100,
    TEXT_STYLE_SYS_TEXT = 0x200,
};

constexpr uint64_t CONSOLE_CMD_EDIT_WHEEL = 96;

// What the wheel reports: the delta as 16-bit two's complement, bit 16 when Ctrl is held.
int64_t EditWheelParam(int wheelDelta, bool controlDown);
// Posts CONSOLE_CMD_EDIT_WHEEL for a wheel turn over a field to the field's parent (the edit fields,
// the wheel edit).
void PostEditWheel(wxWindow* field, const wxMouseEvent& wheel);

// The fonts and colours one SetTextStyle leaves behind; the edit, the static and the list box each
// keep one.
struct TextStyleState {
    wxFont current;
    wxFont given;
    wxFont effective;
    uint32_t back = 0;
    uint32_t text = 0;
    bool styled = false;
};

// The text style routine shared by the edit, the static and the list box: the control's current
// font or the given one (the stock fixed font when none is given), weight and decorations from the
// flags, and the colours (sysBack is the system colour TEXT_STYLE_SYS_BACK takes). The control gets
// the font and colours and is redrawn.
void ApplyTextStyle(TextStyleState& state, wxWindow& control, int flags, uint32_t back, uint32_t text,
                    const wxFont* font, wxSystemColour sysBack);

class CEditTextExtend : public wxTextCtrl, public ui::CtlColorAnswerer {
public:
    CEditTextExtend() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = 0);

    // Font and colours as the flags say; a null font stands for the stock fixed font.
    void SetTextStyle(int flags, uint32_t back, uint32_t text, const wxFont* font);

    int KindWord() const { return m_kind; }
    void SetKindWord(int kind) { m_kind = kind; }
    uint32_t BackColour() const { return m_back; }
    uint32_t TextColour() const { return m_text; }
    const wxFont& EffectiveFont() const { return m_effective; }

    bool AnswerCtlColor(ui::CtlColorKind kind, ui::CtlColors& colors) override;

private:
    void HandleWheel(wxMouseEvent& event);

    int m_kind = 0;
    wxFont m_current;
    wxFont m_given;
    wxFont m_effective;
    uint32_t m_back = 0;
    uint32_t m_text = 0;
    bool m_styled = false;
};

// The five callbacks of a field and their contexts. Every callback returns non-zero to accept.
struct EditCallbacks {
    using Validator = int (*)(const char* text, intptr_t c1, intptr_t c2);
    using IntParser = int (*)(const char* text, int32_t* value, intptr_t c1, intptr_t c2);
    using IntFormatter = int (*)(char* out256, int32_t value, intptr_t c1, intptr_t c2);
    using FloatParser = int (*)(const char* text, float* value, intptr_t c1, intptr_t c2);
    using FloatFormatter = int (*)(char* out256, float value, intptr_t c1, intptr_t c2);

    Validator validator = nullptr;
    intptr_t validatorC1 = 0, validatorC2 = 0;
    IntParser intParser = nullptr;
    intptr_t intParserC1 = 0, intParserC2 = 0;
    IntFormatter intFormatter = nullptr;
    intptr_t intFormatterC1 = 0, intFormatterC2 = 0;
    FloatParser floatParser = nullptr;
    intptr_t floatParserC1 = 0, floatParserC2 = 0;
    FloatFormatter floatFormatter = nullptr;
    intptr_t floatFormatterC1 = 0, floatFormatterC2 = 0;
};

// The toolkit's alignment of edit style bits (centred 0x1, right 0x2, else left).
long EditAlignmentStyle(uint32_t editStyle);

class CXPOPUPEditTextCtrl : public CEditTextExtend {
public:
    using ChangeCallback = void (*)(void* userData);

    CXPOPUPEditTextCtrl() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = 0);

    // Stores the callbacks; with kind word 32 the field also takes the validator's first context as
    // its character limit.
    void SetCallbacks(const EditCallbacks& callbacks);
    const EditCallbacks& Callbacks() const { return m_callbacks; }

    // Texts are Windows-1252, as the show records hold them.
    // The integer value through the parser (-1 when there is none or it refuses). Named apart from
    // the toolkit's GetValue, which returns the field's text.
    int32_t GetIntValue() const;
    using wxTextCtrl::SetValue;
    int SetValue(int32_t value);
    int SetValidatedText(const std::string& text);
    float GetFloatValue() const;
    int SetFloatValue(float value);

    void SetChangeCallback(ChangeCallback callback, void* userData)
    {
        m_onChange = callback;
        m_changeData = userData;
    }

    // Edit style bits (centred 0x1, right 0x2, upper case 0x8): removes, then adds.
    void ChangeEditStyle(uint32_t remove, uint32_t add);
    uint32_t EditStyle() const { return m_editStyle; }
    void SetMarginsLeftRight(int left, int right);

private:
    void ShowOwnText(const std::string& cp1252);
    std::string FieldText() const;

    int m_changeGuard = 0;
    // What the field showed for the value SetValue gave it: while the text is unchanged the field
    // reads back as that value, even where the text has no exact form of its own (a time of a
    // minute or more with tenths).
    std::string m_shownText;
    int32_t m_shownValue = 0;
    bool m_shownFromValue = false;
    uint32_t m_editStyle = 0;
    int m_leftMargin = 0;
    ChangeCallback m_onChange = nullptr;
    void* m_changeData = nullptr;
    EditCallbacks m_callbacks;
};
