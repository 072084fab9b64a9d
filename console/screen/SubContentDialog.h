#pragma once
// "Load Sub Content": a strip's popup takes the levels and name of a stored strip from any page.
// The first list holds every page in table order (page 0 included, which offers no strips), the
// second the 16 strips of the chosen page. Effect and sequence strips hold no levels to take and
// are refused, as is an incomplete choice. Run modally on the stack for one use; console keys are
// off while it is open.
#include "console/screen/DialogLook.h"

#include "console/records/ShowRecords.h"

#include <cstdint>

struct ShowObject;

inline constexpr char SUBCONTENT_LOAD_ERROR[] = "\nErreur de chargement de SubMaster.";

class CSubContentDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ID;
    static constexpr int HELP_PAGE = 8;

    explicit CSubContentDialog(const ShowObject& show);

    // The chosen strip's levels and name, filled by OK.
    uint8_t Levels[CONSOLE_CHANNELS] = {};
    char Name[9] = {};
    // The refusal's error box (null: none shown).
    int (*errorBox)(const char* text) = nullptr;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void FillSlots();

    const ShowObject& m_show;
};
