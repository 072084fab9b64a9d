#pragma once
// The main dialog's message boxes, recorded for a test instead of shown: an error box as
// "error:<text>" (answered OK), a question as "quest:<text>" (answered No). Test-only.
#include <string>
#include <vector>

namespace maindialog::test {

// The boxes shown since the test cleared them, in order.
inline std::vector<std::string>& RecordedBoxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

inline int RecordErrorBox(const char* text)
{
    RecordedBoxes().push_back(std::string("error:") + text);
    return 1;
}

inline int RecordQuestionAnsweredNo(const char* text)
{
    RecordedBoxes().push_back(std::string("quest:") + text);
    return 0;
}

}  // namespace maindialog::test
