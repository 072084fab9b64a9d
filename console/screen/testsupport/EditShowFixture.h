#pragma once
// A show object with just the tables the typed fields and the record dialog read (cues, device
// cues, macros, groups), held in vectors of the test's own, for tests and benchmarks.
#include "console/records/ShowObject.h"

#include <cstring>
#include <memory>
#include <vector>

namespace screentest {

class EditShowFixture {
public:
    EditShowFixture() : m_show(std::make_unique<ShowObject>()), m_cues(1), m_deviceCues(1), m_macros(64)
    {
        InitShowObject(m_show.get());
        std::memset(m_show->recordedIndexes, 0xFF, sizeof m_show->recordedIndexes);
        Attach();
    }
    ShowObject& Show() { return *m_show; }

    // Returns the new cue's index (cue 0, numbered 0, is always there).
    int AddCue(float number, const char* text = "")
    {
        m_cues.emplace_back();
        m_cues.back().number = number;
        std::strncpy(m_cues.back().text, text, sizeof m_cues.back().text - 1);
        Attach();
        return int(m_cues.size()) - 1;
    }
    int AddDeviceCue(float number)
    {
        m_deviceCues.emplace_back();
        m_deviceCues.back().number = number;
        Attach();
        return int(m_deviceCues.size()) - 1;
    }
    void AddGroup(const char* name)
    {
        m_groups.emplace_back();
        std::strncpy(m_groups.back().name, name, sizeof m_groups.back().name - 1);
        Attach();
    }
    MacroRecord& Macro(int index) { return m_macros[index]; }
    CueRecord& Cue(int index) { return m_cues[index]; }

private:
    void Attach()
    {
        m_show->cues.store(m_cues.data());
        m_show->cueCount.store(int32_t(m_cues.size()));
        m_show->deviceCues.store(m_deviceCues.data());
        m_show->deviceCueCount.store(int32_t(m_deviceCues.size()));
        m_show->macros = m_macros.data();
        m_show->groups = m_groups.data();
        m_show->groupCount = int32_t(m_groups.size());
    }

    std::unique_ptr<ShowObject> m_show;
    std::vector<CueRecord> m_cues;
    std::vector<DeviceCueRecord> m_deviceCues;
    std::vector<MacroRecord> m_macros;
    std::vector<GroupRecord> m_groups;
};

}  // namespace screentest
