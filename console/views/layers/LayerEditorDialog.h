#pragma once
// The Layer Editor: the layer channel strip on the left; on the right the channel count, "Clear
// Channels Layer", "Get Channels from Show", the entry field with "Insert" and "Delete" (numbers
// and ranges such as 1-12/20/33-40) and "OK / Apply", which writes the layer into the show. Run
// modally; closing it otherwise stores nothing.
#include "console/screen/DialogLook.h"
#include "console/views/layers/LayerChannelLists.h"
#include "console/views/layers/LayerChannelView.h"

#include <set>
#include <string>

class ConsoleContext;
class wxTextCtrl;

inline constexpr int LAYER_EDITOR_HELP_PAGE = 16;
inline constexpr char LAYER_INSERT_TEXT_WARNING[] = "\nNum\xe9ro(s) de circuit(s) invalides";
inline constexpr char LAYER_DELETE_TEXT_WARNING[] = "\nNum\xe9ro(s) de circuit(s) invalide(s)";
inline constexpr char LAYER_TOO_MANY_ERROR[] = "Le nombre de circuits d\xe9passe 128.\nImpossible de cr\xe9"
                                               "er un Layer.";

class CLayerEditorDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // The show, the live state (devices) and the boxes come from context.
    explicit CLayerEditorDialog(ConsoleContext& context);
    ~CLayerEditorDialog() override;

    CQZNXLayerChannelView* Strip() const { return m_strip; }
    wxTextCtrl* Entry() const;
    // The count text as shown ("%d  Channels").
    wxString CountText() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    void OnOK() override;

private:
    void OnDestroyWindow(wxWindowDestroyEvent& event);
    void RunEntry(bool insert);
    void InsertRuns(const std::vector<LayerNumberRun>& runs);
    void DeleteRuns(const std::vector<LayerNumberRun>& runs);
    void SelectEntry();
    void ShowCount();
    void Warn(const char* text);

    ConsoleContext& m_context;
    CQZNXLayerChannelView* m_strip = nullptr;
    bool m_keysWereEnabled = false;
    bool m_keysTaken = false;
    // The warnings one command has shown: each text once per command.
    std::set<std::string>* m_commandWarnings = nullptr;
};
