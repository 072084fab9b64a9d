#pragma once
// The caption of the current submaster page beside the "<<" "<>" ">>" buttons: the page's name,
// cut with an ellipsis, on a fill that says whether the strips still match the stored page (grey
// stored, black edited, hatched changed by cues), green for half a second after a store. A left
// click asks the main dialog to store the strips into the page (144), a right click for the page
// menu (145). User-interface thread only; the state and the name it shows are the console's page
// mark and caption, which the page commands write.
#include "console/records/SubPageState.h"
#include "console/screen/QZNXView.h"

#include "ui/DrawingObjects.h"
#include "ui/OwnerDraw.h"
#include "ui/WindowHandle.h"

#include <wx/brush.h>

#include <atomic>
#include <cstdint>
#include <string>

class CQZNXSubPageHeader : public CQZNX_View {
public:
    static constexpr int FLASH_MS = 500;

    CQZNXSubPageHeader();
    ~CQZNXSubPageHeader() override;

    // Lays the header over the placeholder. state and caption stay the console's (they outlive the
    // header); clicks go to notify as WM_CONSOLE_COMMAND.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, std::atomic<int32_t>& state,
                               char (&caption)[20], ui::WindowHandle notify);

    void Draw(wxDC& dc) override;
    void ClearPageName();
    void SetPageState(uint8_t state);
    // The name (Windows-1252, cut to the caption) and the state at once.
    void SetPage(const std::string& name, uint8_t state);
    // Green with the name in white, then the header as before once FLASH_MS have passed.
    void FlashStored();
    bool Flashing() const { return m_flashing; }

    // The name as drawn (UTF-8, with its ellipsis when cut) and the text rectangle.
    std::string ShownText() const { return m_shownText; }
    const wxRect& TextRect() const { return m_textRect; }

private:
    void LayOutText();
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);

    std::atomic<int32_t>* m_state = nullptr;
    char* m_caption = nullptr;
    ui::WindowHandle m_notify = ui::kNoWindow;
    ui::OwnedFont m_font;
    wxSize m_inset;  // a quarter of a "0" of the font each way
    wxRect m_textRect;
    wxBrush m_storedFill;
    wxBrush m_cueHatch;
    wxBrush m_flashFill;
    bool m_flashing = false;
    ui::CallbackTimer m_flashTimer;
    std::string m_shownText;
};
