#pragma once
// The tools' message dialog: the text in the kind's colour on black beside the kind's picture,
// one OK button. Each tool hands its own pictures (its id table and three of its picture ids).
#include "ui/ResourceModule.h"

#include <string>

class wxWindow;

namespace tooldialogs {

inline constexpr int TOOLMSG_INFO = 1;
inline constexpr int TOOLMSG_WARNING = 2;
inline constexpr int TOOLMSG_ERROR = 3;

// The buttons of the dialog: OK alone, OK and Cancel, Yes and No (the first one the default).
inline constexpr int TOOLMSG_OK = 0;
inline constexpr int TOOLMSG_OK_CANCEL = 1;
inline constexpr int TOOLMSG_YES_NO = 2;

struct ToolMessageRequest {
    std::string text;  // UTF-8
    std::string caption;
    int kind = TOOLMSG_INFO;  // 1 to 3
    int buttons = TOOLMSG_OK;
    // Where the pictures come from, and the picture of each kind (information, warning, error);
    // without a source the dialog's own pictures are used.
    const ui::ResourceSource* pictures = nullptr;
    int pictureIds[3] = {0, 0, 0};
};

// The text colour of a kind (0x00BBGGRR): light grey, yellow, red; light grey for another kind.
uint32_t ToolMessageTextColour(int kind);

// Runs the dialog modally over owner (null: on its own): 1 (OK, Enter) or 2 (Escape, the close box;
// also when the dialog cannot be made); with Yes and No, 6 (Yes, Enter) or 7 (No, Escape, the close
// box, a dialog that cannot be made). The text area grows to hold a longer text, the dialog with it.
// In test mode it writes "box:<kind>:<text>" first.
int RunToolMessageDialog(wxWindow* owner, const ToolMessageRequest& request);

}  // namespace tooldialogs
