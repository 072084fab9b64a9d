#pragma once
// The mover links of one device cue (CMoverLinkDialog, modal): which device plays which move, for
// how long, and what it does at load and at the end. The dialog edits a copy of the cue's link
// block and writes the copy back after every change, under the transport's guard (the tick loads
// the next cue's links into the mover slots).
#include "console/screen/DialogLook.h"
#include "console/views/devicecues/DeviceCueEditOps.h"

class CListBoxExtend;
class CXPOPUPEditTextCtrl;
class DeviceCueEditHost;

inline constexpr char MOVER_LINK_WRITE_FAILED[] = "Erreur.\nModification Device Moves Tables.";

class CMoverLinkDialog : public CKeysOffDialog {
public:
    CMoverLinkDialog(DeviceCueEditHost& host, int deviceCue);

    // 1 once the links were written back into the show.
    int Modified() const { return m_modified; }
    const MoverLinkBlock& Working() const { return m_block; }
    CListBoxExtend* LinkList() const;
    CXPOPUPEditTextCtrl* Field(int id) const;

    // The buttons and lists as their clicks run them.
    void SelectLink();
    void SelectMove();
    void SetLink();
    void ClearLink();
    void ClearAllLinks();

    void RefillLinkList();
    void WriteLinksToCue();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    void SelectRowAgainAfterBlink(int row);
    void ShowMoveTime();

    DeviceCueEditHost& m_host;
    int m_deviceCue;
    MoverLinkBlock m_block;
    int m_modified = 0;
};
