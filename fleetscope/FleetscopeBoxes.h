#pragma once
// Fleetscope's message boxes, questions, choices, text entries and busy notices. In test mode
// (BREVANTOR_TEST_MODE=1) each also writes one line on standard error, line breaks written as
// "\n", so that tests read the exact texts: "box:<icon>:<caption>:<text>",
// "ask:<icon>:<caption>:<text>", "choice:<caption>:<message>:<choice>|<choice>...",
// "entry:<caption>:<message>:<initial text>", "busy:<text>"; and the lines the windows add
// ("row:", "info:", "configure:", "selected:", "menu:", "place:",
// "status:"; "slot:" is written in every mode).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nodemanager/NodeManagerHost.h"
#include "platform/TestMode.h"

class wxBusyCursor;
class wxBusyInfo;
class wxWindow;
class wxSize;

namespace fleetscope {

using platform::TestMode;
using platform::WriteTestLine;
// In test mode, each change of a named text entry under window writes
// "text:<prefix><entry's name>:<its text>", so that a test knows its typing has landed.
void TellEntryTexts(wxWindow& window, const std::string& prefix);

void ShowBox(const std::string& text, const std::string& caption, nodemanager::BoxIcon icon);
// A Yes/No question; true for Yes.
bool AskYesNo(const std::string& text, const std::string& caption, nodemanager::BoxIcon icon);
// A single choice with OK and Cancel; the index chosen or -1. parent null: no parent.
int ChooseOne(wxWindow* parent, const std::string& message, const std::string& caption,
              const std::vector<std::string>& choices, const wxSize& size);
// A text entry with OK and Cancel; nothing when cancelled.
std::optional<std::string> EnterText(const std::string& message, const std::string& caption,
                                     const std::string& initial);

// The busy window with its text and the busy cursor, for as long as it lives.
class BusyNotice {
public:
    explicit BusyNotice(const std::string& text);
    ~BusyNotice();
    BusyNotice(const BusyNotice&) = delete;
    BusyNotice& operator=(const BusyNotice&) = delete;

private:
    std::unique_ptr<wxBusyCursor> m_cursor;
    std::unique_ptr<wxBusyInfo> m_info;
};

}  // namespace fleetscope
