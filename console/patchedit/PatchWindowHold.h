#pragma once
// What the patch editor's windows hold while they are open: the show's auto-save (a save in the
// middle of an edit would write a patch the operator has not finished) and the console's keys
// (the window's own fields take them). Opening takes both; closing, which runs from the window's
// end and again from its destructor, gives them back once, whatever the window's own closing
// does between.
#include <atomic>
#include <cstdint>

class PatchWindowHold {
public:
    // autoSaveArmed may be null (no auto-save to hold); autoSaveEnabled is what closing puts back.
    PatchWindowHold(std::atomic<int32_t>* autoSaveArmed, int32_t autoSaveEnabled)
        : m_autoSaveArmed(autoSaveArmed), m_autoSaveEnabled(autoSaveEnabled)
    {
    }

    // Auto-save off, the console's keys off until the window ends.
    void Take();
    // False once closing has begun: the caller's closing runs once.
    bool BeginClose();
    // Auto-save as the opener had it, at the point of the window's closing that wants it.
    void RearmAutoSave();
    // Auto-save back if the window's closing did not put it back yet, then the console's keys.
    void EndClose();

private:
    std::atomic<int32_t>* m_autoSaveArmed;
    int32_t m_autoSaveEnabled;
    bool m_keysTaken = false;
    bool m_closing = false;
    bool m_rearmed = false;
};
