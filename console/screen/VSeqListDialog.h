#pragma once
// "Load Virtual Sequence": the operator picks one of the show's recorded sequences by name (a
// submaster strip takes it as its content). Run modally by its caller, on the stack, for one use.
#include "console/screen/DialogLook.h"

#include <cstdint>

struct ShowObject;

class CVSeqListDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    explicit CVSeqListDialog(ShowObject& show);

    // The picked sequence's index, -1 when the dialog ended without OK or nothing was selected.
    int32_t PickedIndex = -1;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    ShowObject& m_show;
};
