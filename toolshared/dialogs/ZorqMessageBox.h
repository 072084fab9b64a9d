#pragma once
// The configurators' message boxes: one button (CZorqMsgBox1B, kinds 1 to 3: information, warning,
// error) or two (CZorqMsgBox2B, kinds 4 to 6, OK the default), text in the kind's colour on black
// inside a two-pixel frame of the kind's frame colour.
#include "ui/TemplateDialog.h"

#include <string>

namespace tooldialogs {

inline constexpr int ZORQ_INFO = 1;
inline constexpr int ZORQ_WARNING = 2;
inline constexpr int ZORQ_ERROR = 3;
inline constexpr int ZORQ_QUESTION_INFO = 4;
inline constexpr int ZORQ_QUESTION_WARNING = 5;
inline constexpr int ZORQ_QUESTION_ERROR = 6;

inline constexpr const char* ZORQ_CAPTION = "Art-Net Configurator";
inline constexpr std::size_t ZORQ_CAPTION_LIMIT = 63;
inline constexpr std::size_t ZORQ_TEXT_LIMIT = 259;

struct ZorqKindLook {
    int bitmapId;
    uint32_t frameColour;  // 0x00BBGGRR
    uint32_t textColour;
};
// The look of kind 1 to 6; false for any other kind.
bool ZorqLookOfKind(int kind, ZorqKindLook& look);

class CZorqMsgBox : public ui::TemplateDialog {
public:
    CZorqMsgBox(int kind, std::string caption, std::string text);
    // Builds the box from its template over parent; false when it cannot be made.
    bool Create(wxWindow* parent);
    int Kind() const { return m_kind; }

protected:
    virtual int TemplateId() const = 0;
    // A kind outside 1 to 6 has no look: the box cancels itself.
    bool OnInitDialog() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

private:
    int m_kind;
    std::string m_caption;
    std::string m_text;
    ZorqKindLook m_look{};
    bool m_hasLook = false;
};

class CZorqMsgBox1B : public CZorqMsgBox {
public:
    using CZorqMsgBox::CZorqMsgBox;

protected:
    int TemplateId() const override;
};

class CZorqMsgBox2B : public CZorqMsgBox {
public:
    using CZorqMsgBox::CZorqMsgBox;

protected:
    int TemplateId() const override;
};

// The two-button box for kinds above 3, else the one-button box, captioned "Art-Net Configurator",
// run modally over parent; IDOK or IDCANCEL. In test mode it writes "box:<kind>:<text>" first.
int ShowZorqMessage(wxWindow* parent, const std::string& text, int kind);

}  // namespace tooldialogs
