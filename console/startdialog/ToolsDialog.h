#pragma once
// The tools launcher: nine tools and documents, each with its description. Choosing one ("Execute"
// or a double click) sets ExitAction to what the application's exit starts and ends with 517.
#include <array>
#include <cstdint>

#include "console/startup/StartupContext.h"
#include "ui/TemplateDialog.h"

struct ToolEntry {
    const char* name;         // the list's text
    int32_t exitAction;       // ExitAction once chosen
    const char* description;  // UTF-8
};
extern const std::array<ToolEntry, 9> TOOL_ENTRIES;

class CToolsDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    explicit CToolsDialog(const StartupScreen& screen) : m_screen(screen) {}
    bool Create(wxWindow* parent);
    ~CToolsDialog() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    void ShowDescription();
    void Choose();

    StartupScreen m_screen;
};
