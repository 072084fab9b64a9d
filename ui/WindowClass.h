#pragma once
// Named window classes: what the console's custom windows of one kind share (cursor, background,
// class styles). Registration is process-wide and fails for a name that already exists, which is how
// a second screen pack in one process is refused.
#include <cstdint>
#include <string>

namespace ui {

enum class ClassCursor { Arrow, Help, UpArrow, Cross, None };

enum WindowClassStyle : uint32_t {
    CLASS_DBLCLKS = 0x1,
    CLASS_HREDRAW = 0x2,
    CLASS_VREDRAW = 0x4,
    CLASS_NOCLOSE = 0x8,
    CLASS_OWNDC = 0x10,
};

struct WindowClassInfo {
    std::string name;
    uint32_t styles = 0;
    ClassCursor cursor = ClassCursor::Arrow;
    uint32_t background = 0x000000;  // 0x00BBGGRR
    int extraBytes = 0;
};

bool RegisterWindowClass(const WindowClassInfo& info);
bool UnregisterWindowClass(const std::string& name);
// Null when no class of that name is registered.
const WindowClassInfo* FindWindowClass(const std::string& name);

}  // namespace ui
