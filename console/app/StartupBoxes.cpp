/*
 * Turns the start-up's end codes into a message, a box type and a process exit status, and shows
 * the boxes. The text and type lookups read the same table, so a new code with its own box needs
 * one row there. KindOf and ShowPlainBox decode a box type with the same two masks and must stay
 * in step, or the test line would describe a different box from the one shown.
 */
#include "console/app/StartupBoxes.h"

#include "console/app/records/StartupRecords.h"
#include "platform/TestMode.h"

#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using platform::TestMode;

struct StartupError {
    int32_t code;
    const char* text;
    uint32_t type;
};

const StartupError kStartupErrors[] = {
    {STARTUP_RESOURCES,
     "Erreur de chargement des ressources de l'application.\nAffichage insuffisant (1024 x 768),\nDll ou police de "
     "caractères manquants.\nSi l'erreur persiste, réinstallez Brevantor.",
     MB_SYSTEMMODAL | MB_ICONERROR},
    {STARTUP_MIDI,
     "Erreur  MIDI-USB.\nDébranchez puis rebranchez les dispositifs MIDI-USB,\net redémarrez Brevantor.\nSi "
     "l'erreur persiste, redémarrez Windows.\n\nContinuer quand même ?",
     MB_SYSTEMMODAL | MB_ICONWARNING | MB_YESNO},
    {STARTUP_ALREADY_RUNNING, "Brevantor est déjà en cours d'exécution.\nRéactivez-le.",
     MB_SYSTEMMODAL | MB_ICONWARNING},
};

const char* KindOf(uint32_t type)
{
    // The MIDI error's type is 0x1034: the low digit 4 makes it a question and 0x30 a warning,
    // hence "questwarn". The modality bit 0x1000 lies outside both masks.
    const bool question = (type & 0xF) == MB_YESNO;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return question ? "questerror" : "error";
    case MB_ICONWARNING:
        return question ? "questwarn" : "warn";
    default:
        return question ? "quest" : "info";
    }
}

}  // namespace

std::string GetStartupErrorText(int32_t code)
{
    for (const StartupError& e : kStartupErrors)
        if (e.code == code)
            return e.text;
    return {};
}

uint32_t GetStartupErrorBoxType(int32_t code)
{
    for (const StartupError& e : kStartupErrors)
        if (e.code == code)
            return e.type;
    return 0;
}

std::string PlainBoxLine(const std::string& utf8Text, uint32_t type)
{
    std::string line = std::string("box:") + KindOf(type) + ":";
    // Line breaks are written as two visible characters, so that a text of several lines still
    // makes a single output line.
    for (char c : utf8Text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}

int ShowPlainBox(const std::string& utf8Text, uint32_t type)
{
    if (TestMode()) {
        // Written and flushed before ShowModal, which blocks until the box is answered, so a
        // reader sees the line while the box is still open.
        std::fprintf(stderr, "%s\n", PlainBoxLine(utf8Text, type).c_str());
        std::fflush(stderr);
    }
    // Each box stays on top, whether or not its type carries MB_SYSTEMMODAL.
    long style = wxCENTRE | wxSTAY_ON_TOP;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        style |= wxICON_ERROR;
        break;
    case MB_ICONWARNING:
        style |= wxICON_WARNING;
        break;
    default:
        style |= wxICON_INFORMATION;
        break;
    }
    const bool question = (type & 0xF) == MB_YESNO;
    style |= question ? wxYES_NO : wxOK;
    // The toolkit's own box draws its picture; the desktop's message box shows none on GTK 3.
    wxGenericMessageDialog box(nullptr, wxString::FromUTF8(utf8Text), wxString::FromUTF8(PRODUCT_BOX_CAPTION), style);
    const int answer = box.ShowModal();
    if (question)
        return answer == wxID_YES ? ID_BOX_YES : ID_BOX_NO;
    return ID_BOX_OK;
}

int ExitStatusOf(int32_t result)
{
    // 1020 gives 20. 1000 itself is not reduced, so it ends as 255, as do 513 and any negative
    // result.
    int32_t status = result > 1000 ? result - 1000 : result;
    if (status < 0 || status > 255)
        status = 255;
    return status;
}
