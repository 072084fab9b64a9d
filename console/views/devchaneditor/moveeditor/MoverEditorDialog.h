#pragma once
// The move editor (modal, template 144): the show's moves in a list, the working move on the
// pad, its name, mode and time, the shapes, and the preview that plays it on the device.
#include "console/screen/DialogLook.h"
#include "console/views/devchaneditor/moveeditor/MoveEditorModel.h"

class CQZNX_MoverView;
class CBiStableButton;
class CXPOPUPEditTextCtrl;

class CMoverEditorDialog : public CKeysOffDialog {
public:
    CMoverEditorDialog(MoveEditorHost& host, const MoveDeviceBlock& block);
    ~CMoverEditorDialog() override;

    MoveEditorModel& Model() { return m_model; }
    CQZNX_MoverView* Pad() const { return m_pad; }

    // The commands, as their controls run them.
    void SelectMove();
    void Clear();
    void Add();
    void Modify();
    void Delete();
    void Reverse();
    void TimeFromPoints();
    int ReadTimeField();
    void RefillMoveList();
    void Play();
    void StopPreview(bool fromPad);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    bool ReadName(char (&name)[32]);
    CXPOPUPEditTextCtrl* Field(int id) const;
    CBiStableButton* PlayButton() const;

    MoveEditorModel m_model;
    CQZNX_MoverView* m_pad = nullptr;
};
