/*
 * Decides whether a typed show name may be taken: the name rules come first, the search for an
 * existing show second, and the caller's string is written only when both pass.
 */
#include "console/showfile/dialogs/ShowNameField.h"

#include <wx/textctrl.h>

#include "platform/TextCodec.h"

namespace {

void Box(int (*box)(const char*), const char* utf8)
{
    // Without a box the message is dropped, but the name stays refused.
    if (box)
        box(platform::Utf8ToCp1252(utf8).c_str());
}

}  // namespace

bool TakeShowName(wxTextCtrl* field, const SetupFoldersNVX& folders, int (*existsBox)(const char*), std::string& name)
{
    if (!field)
        return false;
    std::string typed = platform::Utf8ToCp1252(field->GetValue().utf8_string());
    if (ShowNameRefused(typed))
        Box(TheShowDialogBoxes().errorBox, SHOW_NAME_INVALID_TEXT);
    else if (ShowFileExists(folders, typed))
        Box(existsBox, SHOW_NAME_EXISTS_TEXT);
    else {
        name = std::move(typed);
        return true;
    }
    field->SelectAll();
    field->SetFocus();
    return false;
}
