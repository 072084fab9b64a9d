#pragma once
// The main dialog's dispatch table: every console command sub-code and every main button has one
// owner, a view module or one of the dialog's own handler groups. Each owner declares its rows
// beside its handlers (a module through its SubCodes and ButtonIds, a group in its handlers'
// file); the dialog gathers them when it is built, and a row declared twice is kept once and
// reported as a clash.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

class CMainDialog;
class ViewModule;

// A handler group of the dialog itself: its name, its rows and its two handlers.
struct HandlerGroup {
    const char* name;
    std::span<const uint64_t> subCodes;
    std::span<const int> buttonIds;
    void (CMainDialog::*onCommand)(uint64_t subCode, int64_t lParam) = nullptr;
    void (CMainDialog::*onButton)(int id) = nullptr;
};

// One owner: a module, or a group of the dialog.
struct CommandOwner {
    ViewModule* module = nullptr;
    const HandlerGroup* group = nullptr;
    std::string Name() const;
};

class CommandTable {
public:
    void Add(ViewModule& module);
    void Add(const HandlerGroup& group);
    // The owner of a sub-code or a button (null: nobody; the command is ignored).
    const CommandOwner* SubCodeOwner(uint64_t subCode) const;
    const CommandOwner* ButtonOwner(int id) const;
    const std::map<uint64_t, CommandOwner>& SubCodes() const { return m_subCodes; }
    const std::map<int, CommandOwner>& Buttons() const { return m_buttons; }
    // The rows declared by a second owner ("sub-code 75: Grand master and Channel header").
    const std::vector<std::string>& Clashes() const { return m_clashes; }

private:
    void AddRows(const CommandOwner& owner, std::span<const uint64_t> subCodes, std::span<const int> buttonIds);

    std::map<uint64_t, CommandOwner> m_subCodes;
    std::map<int, CommandOwner> m_buttons;
    std::vector<std::string> m_clashes;
};
