/*
 * Keeps sub-codes and buttons in two separate maps, so the same number in both is no clash; the
 * order of the Add calls decides who owns a contested row.
 */
#include "console/maindialog/MainDialogCommands.h"

#include "console/views/ViewModule.h"

std::string CommandOwner::Name() const
{
    if (module != nullptr)
        return module->Name();
    return group != nullptr ? group->name : "";
}

void CommandTable::Add(ViewModule& module)
{
    AddRows({&module, nullptr}, module.SubCodes(), module.ButtonIds());
}

// Only the group's address is stored, so the group must outlive the table.
void CommandTable::Add(const HandlerGroup& group)
{
    AddRows({nullptr, &group}, group.subCodes, group.buttonIds);
}

void CommandTable::AddRows(const CommandOwner& owner, std::span<const uint64_t> subCodes,
                           std::span<const int> buttonIds)
{
    // emplace leaves an existing row alone and returns it, so row->second is the earlier owner,
    // named first in the clash text.
    for (uint64_t code : subCodes)
        if (auto [row, added] = m_subCodes.emplace(code, owner); !added)
            m_clashes.push_back("sub-code " + std::to_string(code) + ": " + row->second.Name() + " and " +
                                owner.Name());
    for (int id : buttonIds)
        if (auto [row, added] = m_buttons.emplace(id, owner); !added)
            m_clashes.push_back("button " + std::to_string(id) + ": " + row->second.Name() + " and " + owner.Name());
}

const CommandOwner* CommandTable::SubCodeOwner(uint64_t subCode) const
{
    const auto row = m_subCodes.find(subCode);
    // The pointer survives later Add calls, since map nodes do not move.
    return row == m_subCodes.end() ? nullptr : &row->second;
}

const CommandOwner* CommandTable::ButtonOwner(int id) const
{
    const auto row = m_buttons.find(id);
    return row == m_buttons.end() ? nullptr : &row->second;
}
