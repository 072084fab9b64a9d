#pragma once
// Members bound to the controls of a template window, one class per kind of value: the window moves
// every bound value into its controls (TransferToControls) and back (TransferFromControls). A new
// kind of control value is one more class here, nothing else.
#include <string>

class wxWindow;

namespace ui {

class TemplateContent;

class ControlBinding {
public:
    virtual ~ControlBinding() = default;
    virtual void ToControls(const TemplateContent& content) = 0;
    // False refuses the transfer; the binding has focused the control at fault.
    virtual bool FromControls(const TemplateContent& content) = 0;
};

// Edit fields, combo box text, labels.
class TextBinding : public ControlBinding {
public:
    TextBinding(int id, std::string* value) : m_id(id), m_value(value) {}
    void ToControls(const TemplateContent& content) override;
    bool FromControls(const TemplateContent& content) override;

private:
    int m_id;
    std::string* m_value;
};

// A whole number typed into an edit field; refused when it does not parse.
class IntBinding : public ControlBinding {
public:
    IntBinding(int id, int* value) : m_id(id), m_value(value) {}
    void ToControls(const TemplateContent& content) override;
    bool FromControls(const TemplateContent& content) override;

private:
    int m_id;
    int* m_value;
};

// A check box, a push-like check or a single radio button: 1 checked, 0 not.
class CheckBinding : public ControlBinding {
public:
    CheckBinding(int id, int* value) : m_id(id), m_value(value) {}
    void ToControls(const TemplateContent& content) override;
    bool FromControls(const TemplateContent& content) override;

private:
    int m_id;
    int* m_value;
};

// The selected row of a list box (plain or owner-drawn) or of a report list; -1 none.
class ListIndexBinding : public ControlBinding {
public:
    ListIndexBinding(int id, int* value) : m_id(id), m_value(value) {}
    void ToControls(const TemplateContent& content) override;
    bool FromControls(const TemplateContent& content) override;

private:
    int m_id;
    int* m_value;
};

// The chosen item of a combo box (plain or owner-drawn); -1 none.
class ComboIndexBinding : public ControlBinding {
public:
    ComboIndexBinding(int id, int* value) : m_id(id), m_value(value) {}
    void ToControls(const TemplateContent& content) override;
    bool FromControls(const TemplateContent& content) override;

private:
    int m_id;
    int* m_value;
};

// Which radio button of the group firstId..lastId (ids in order) is checked: 0 for the first,
// -1 for none (possible on every platform: the group keeps a hidden member for it).
class RadioGroupBinding : public ControlBinding {
public:
    RadioGroupBinding(int firstId, int lastId, int* value) : m_first(firstId), m_last(lastId), m_value(value) {}
    void ToControls(const TemplateContent& content) override;
    bool FromControls(const TemplateContent& content) override;

private:
    int m_first;
    int m_last;
    int* m_value;
};

// The position of a slider.
class SliderBinding : public ControlBinding {
public:
    SliderBinding(int id, int* value) : m_id(id), m_value(value) {}
    void ToControls(const TemplateContent& content) override;
    bool FromControls(const TemplateContent& content) override;

private:
    int m_id;
    int* m_value;
};

// The checked state of the checkable controls (check box, radio, push-like button). Unchecking a
// radio button checks its group's hidden member, so a group can show none checked.
bool IsControlChecked(const wxWindow* control);
void SetControlChecked(wxWindow* control, bool checked);

}  // namespace ui
