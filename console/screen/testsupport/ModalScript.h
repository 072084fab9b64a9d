#pragma once
// Steps a window test runs from a timer while a dialog's modal loop runs: each waits for its
// condition, then acts once; an act that answers false is tried again at the next round (an
// input that did not land). Past the limit the dialog ends with Cancel, so a test that goes
// wrong never hangs. Test-only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

#include "ui/OwnerDraw.h"
#include "ui/TemplateDialog.h"

namespace screentest {

class ModalScript {
public:
    // act returns void (done once run) or bool (done when true).
    template <class Act> void Then(std::function<bool()> ready, Act act)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Act>>)
            m_steps.push_back({std::move(ready), [act] {
                                   act();
                                   return true;
                               }});
        else
            m_steps.push_back({std::move(ready), std::function<bool()>(act)});
    }
    void Start(ui::TemplateDialog& dialog, int limitMs = 60000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        m_timer.SetCallback([this, &dialog, deadline] {
            if (m_busy)
                return;
            if (std::chrono::steady_clock::now() > deadline) {
                if (!m_failed)
                    ADD_FAILURE() << "the dialog did not get through its steps (" << m_next << " done)";
                m_failed = true;
                // A dialog a step opened over it ends first: the outer loop resumes only after the
                // inner one has returned.
                if (ui::TemplateDialog* inner = InnermostModal(dialog)) {
                    inner->EndDialog(ui::IDCANCEL);
                    return;
                }
                m_timer.Stop();
                dialog.EndDialog(ui::IDCANCEL);
                return;
            }
            if (m_next < m_steps.size() && m_steps[m_next].ready()) {
                // An act may pump (typing waits for the focus): the timer does not run it twice.
                m_busy = true;
                if (m_steps[m_next].act())
                    ++m_next;
                m_busy = false;
            }
        });
        m_timer.StartEvery(40);
    }
    void Stop() { m_timer.Stop(); }
    std::size_t Done() const { return m_next; }

private:
    // The last opened modal dialog other than outer that has not ended, null when none.
    static ui::TemplateDialog* InnermostModal(const ui::TemplateDialog& outer)
    {
        ui::TemplateDialog* inner = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<ui::TemplateDialog*>(window);
                dialog && dialog != &outer && dialog->IsModal() && !dialog->HasEnded())
                inner = dialog;
        return inner;
    }

    struct Step {
        std::function<bool()> ready;
        std::function<bool()> act;
    };
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_busy = false;
    bool m_failed = false;
    ui::CallbackTimer m_timer;
};

}  // namespace screentest
