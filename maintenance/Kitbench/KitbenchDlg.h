#pragma once
// The tools program's window: six page buttons over six pages, one shown at a time. Every page is
// made, and has done its start work, when the window opens, whatever page is shown first.
#include "maintenance/Kitbench/KitbenchCore.h"
#include "ui/TemplateDialog.h"

#include <array>
#include <memory>
#include <string>

namespace kitbench {

inline constexpr char KITBENCH_CAPTION[] = "Kitbench";
extern const char* const ABOUT_TEXT;

class CToolPage : public ui::TemplatePage {
public:
    std::string Text(int id) const;

protected:
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void SetText(int id, const std::string& cp1252);
};

class CKitbenchDlg : public ui::TemplateDialog {
public:
    explicit CKitbenchDlg(ToolPage first = ToolPage::About);
    bool Create(wxWindow* parent);

    // The page button's handler: shows that page unless it is the one shown, and names it in the title.
    void ShowToolPage(ToolPage page);
    ToolPage ShownPage() const { return m_shown; }
    CToolPage* Page(ToolPage page) const { return m_pages[static_cast<int>(page)].get(); }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    // In test mode, after the first paint: the places of the page buttons, the shown page's
    // picture, the product page's button and the window ("place:<name>:x,y,w,h").
    void PaintClient(wxDC& dc) override;

private:
    bool m_placesWritten = false;
    ToolPage m_first;
    ToolPage m_shown;
    bool m_anyShown = false;
    std::array<std::unique_ptr<CToolPage>, 6> m_pages;
};

}  // namespace kitbench
