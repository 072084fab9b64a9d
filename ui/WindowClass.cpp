#include "ui/WindowClass.h"

#include <map>

namespace ui {

namespace {
// Touched on the UI thread only (libraries register their classes from their attach step, which the
// UI thread runs when it loads them).
std::map<std::string, WindowClassInfo>& Classes()
{
    static std::map<std::string, WindowClassInfo> classes;
    return classes;
}
}  // namespace

bool RegisterWindowClass(const WindowClassInfo& info)
{
    if (info.name.empty())
        return false;
    return Classes().emplace(info.name, info).second;
}

bool UnregisterWindowClass(const std::string& name)
{
    return Classes().erase(name) == 1;
}

const WindowClassInfo* FindWindowClass(const std::string& name)
{
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : &it->second;
}

}  // namespace ui
