#pragma once
// The engine common library opened by file, as the engines open it (and the tests with them),
// with its entry points looked up.
#include <dlfcn.h>
#include <string>

#include "engines/common/Relaybase.h"

struct RelaybaseLibrary {
    void* handle = nullptr;
    RlybInitializeFn initialize = nullptr;
    RlybReleaseFn release = nullptr;
    RlybInfoDialogBoxFn infoDialogBox = nullptr;
    RlybWarnDialogBoxFn warnDialogBox = nullptr;
    RlybAddTrayIconFn addTrayIcon = nullptr;
    RlybRemoveTrayIconFn removeTrayIcon = nullptr;

    // path is the library file; false with the reason in error when it or an entry point is missing.
    bool Load(const std::string& path, std::string* error)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            *error = dlerror();
            return false;
        }
        initialize = reinterpret_cast<RlybInitializeFn>(dlsym(handle, "RLYB_Initialize"));
        release = reinterpret_cast<RlybReleaseFn>(dlsym(handle, "RLYB_Release"));
        infoDialogBox = reinterpret_cast<RlybInfoDialogBoxFn>(dlsym(handle, "RLYB_InfoDialogBox"));
        warnDialogBox = reinterpret_cast<RlybWarnDialogBoxFn>(dlsym(handle, "RLYB_WarnDialogBox"));
        addTrayIcon = reinterpret_cast<RlybAddTrayIconFn>(dlsym(handle, "RLYB_AddTrayIcon"));
        removeTrayIcon = reinterpret_cast<RlybRemoveTrayIconFn>(dlsym(handle, "RLYB_RemoveTrayIcon"));
        if (!initialize || !release || !infoDialogBox || !warnDialogBox || !addTrayIcon || !removeTrayIcon) {
            *error = path + " lacks an RLYB_ entry point";
            return false;
        }
        return true;
    }
};
