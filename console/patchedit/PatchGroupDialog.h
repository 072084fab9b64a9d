#pragma once
// "Patch Group": a run of consecutive channels patched to consecutive dimmers, or unpatched. The
// dialog reads and checks the three fields; the patch editor applies the run on its end code.
#include <string>

#include "console/screen/DialogLook.h"

class CXPOPUPEditTextCtrl;

class CPatchGroupDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;

    CPatchGroupDialog();

    // The run read at the end (1-based); 0 before.
    int First() const { return m_first; }
    int Last() const { return m_last; }
    int FirstDimmer() const { return m_firstDimmer; }
    int RunLength() const { return m_last - m_first + 1; }
    CXPOPUPEditTextCtrl* Field(int id) const;
    // The fields the last refused run flashed: "F", "L", "D" for first, last, first dimmer.
    const std::string& Flashed() const { return m_flashed; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    // Patch (2079) or Unpatch (2081): the fields read and checked, refused ones flashed.
    void Finish(int endCode);
    void TellTestMode(const char* line) const;

    int m_first = 0;
    int m_last = 0;
    int m_firstDimmer = 0;
    std::string m_flashed;
};
