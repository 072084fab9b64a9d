#pragma once
// The two small popups that carry one typed field over a cell of a list or grid: the child
// (modeless, template 132) reports back to its owner with a console command; the modal (template
// 17001) ends with IDOK or IDCANCEL. Both take the field's place, description and initial value from their
// opener and leave the value of the description's mode in the member of that mode.
#include "console/screen/StockEditFields.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <cstdint>
#include <functional>
#include <string>

// WM_CONSOLE_COMMAND sub-codes posted to a child popup's owner, lParam the popup's mode.
inline constexpr uint64_t CONSOLE_CMD_POPUP_APPLIED = 4161;
inline constexpr uint64_t CONSOLE_CMD_POPUP_CANCELLED = 4162;

// A child popup's end among its owner's messages: on applied, `applied` runs; on cancelled, the
// focus goes back to `focusBack` (when there is one) and `cancelled` runs. False for any other
// message, which the owner handles itself.
bool HandleChildPopupEnd(const ui::UiMessageEvent& event, wxWindow* focusBack, const std::function<void()>& applied,
                         const std::function<void()>& cancelled);

// What an opener hands a popup and reads back from it.
struct EditPopupValues {
    EditRect placement;  // screen coordinates
    EditFieldSpec spec;
    std::string validatedText;  // mode 1 (Windows-1252)
    int32_t intValue = 0;       // mode 2
    float floatValue = 0.0f;    // mode 3
    std::string plainText;      // mode 0 (Windows-1252)
};

// A popup's field made ready (its description unless mode 0, then the initial value of the mode).
void PrepareEditPopupField(CXPOPUPEditTextCtrl& edit, const EditPopupValues& values);
// Reads the field into the member of the mode; false (after flashing the field) when it is refused.
bool AcceptEditPopupField(CXPOPUPEditTextCtrl& edit, EditPopupValues& values);

// The modeless popup. The owner keeps this object for all its uses; each Create makes the popup's
// window, which ends itself on Enter or Escape. Its window's end clears the parent and owner.
class CXPOPUPTextCtrlChild : public EditPopupValues {
public:
    CXPOPUPTextCtrlChild() = default;
    ~CXPOPUPTextCtrlChild();
    CXPOPUPTextCtrlChild(const CXPOPUPTextCtrlChild&) = delete;
    CXPOPUPTextCtrlChild& operator=(const CXPOPUPTextCtrlChild&) = delete;

    // Keeps the parent and makes the popup from the template's field over it, shown and focused
    // (the field is the popup's window). False when the template or its field is missing or a
    // popup of this object is still open.
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, int templateId);

    ui::WindowHandle owner{};  // told CONSOLE_CMD_POPUP_APPLIED or _CANCELLED
    wxWindow* Parent() const { return m_parent; }
    bool IsOpen() const { return m_window != nullptr; }
    wxWindow* Window() const;
    CXPOPUPEditTextCtrl* Edit() const;

    // Enter and Escape.
    void OnOK();
    void OnCancel();

private:
    class PopupField;
    friend class PopupField;
    void Finish(uint64_t subCode);

    wxWindow* m_parent = nullptr;
    PopupField* m_window = nullptr;
};

// The modal popup, built on the caller's stack for one DoModal.
class CXPOPUPTextCtrlModal : public ui::TemplateDialog, public EditPopupValues {
public:
    CXPOPUPTextCtrlModal();
    // IDOK (the value in the member of the mode) or IDCANCEL.
    int DoModal(wxWindow* parent, const ui::ResourceSource& pack, int templateId);
    CXPOPUPEditTextCtrl* Edit() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
};
