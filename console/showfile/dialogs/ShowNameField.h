#pragma once
// The name field the new-show and show-name dialogs share: what the operator typed, read as the
// 64-byte field of the show name holds it, and the refusals that keep the dialog open.
#include <string>

#include "console/showfile/dialogs/ShowDialog.h"

class wxTextCtrl;

// Reads field (Windows-1252, cut to its first 63 characters, stripped) into name and checks it:
// true when the name may be taken. A refused name puts up the error box, an existing show's name
// existsBox; either way the field's text is selected and it takes the focus.
bool TakeShowName(wxTextCtrl* field, const SetupFoldersNVX& folders, int (*existsBox)(const char*), std::string& name);
