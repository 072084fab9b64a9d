#pragma once
// The test displays repeat no key (scripts/own-display, the run tests' own X servers): a late key
// release on a loaded machine would otherwise repeat the key into the next window. A test of how
// held keys and their repeats are taken turns the repeat on for its own life. Test-only.
#include <cstdlib>

namespace ui::testing {

class KeyRepeatOn {
public:
    KeyRepeatOn() : m_on(std::system("xset r on >/dev/null 2>&1") == 0) {}
    ~KeyRepeatOn()
    {
        if (m_on) {
            [[maybe_unused]] const int status = std::system("xset r off >/dev/null 2>&1");
        }
    }
    KeyRepeatOn(const KeyRepeatOn&) = delete;
    KeyRepeatOn& operator=(const KeyRepeatOn&) = delete;
    // False where xset could not turn it on (the test then runs without repeats).
    bool On() const { return m_on; }

private:
    bool m_on;
};

}  // namespace ui::testing
