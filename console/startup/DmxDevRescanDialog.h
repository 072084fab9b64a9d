#pragma once
// "Brevantor  -  DMX Device Scan": asked when the detection failed or found several interfaces.
// Rescan DMX waits 3.5 seconds, the text growing by a dot every half second, then ends with IDOK
// so that the detection runs again; Cancel gives up.
#include "ui/TemplateDialog.h"

class CDmxDevRescanDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry
    static constexpr int DOT_COUNT = 7;
    static constexpr int DOT_PAUSE_MS = 500;

    explicit CDmxDevRescanDialog(int detectResult) : m_detectResult(detectResult) {}

protected:
    bool OnInitDialog() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void OnOK() override;

private:
    int m_detectResult;
    bool m_waiting = false;
};
