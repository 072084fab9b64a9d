#pragma once
// For the tests of libRelaybase: the library opened by file, as the engines open it, and the entry
// points the tests call. A fixture derives from it and calls OpenRelaybase in its SetUp.
#include <dlfcn.h>
#include <string>

#include "engines/common/Relaybase.h"
#include "engines/common/TestFolders.h"

class RelaybaseEntryPoints {
protected:
    // False with the reason in error when the library or one of its entry points is missing.
    bool OpenRelaybase(std::string& error)
    {
        m_handle = dlopen((BuiltLibraryFolder() + "/libRelaybase.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            error = dlerror();
            return false;
        }
        m_initialize = reinterpret_cast<RlybInitializeFn>(dlsym(m_handle, "RLYB_Initialize"));
        m_release = reinterpret_cast<RlybReleaseFn>(dlsym(m_handle, "RLYB_Release"));
        m_info = reinterpret_cast<RlybInfoDialogBoxFn>(dlsym(m_handle, "RLYB_InfoDialogBox"));
        m_warn = reinterpret_cast<RlybWarnDialogBoxFn>(dlsym(m_handle, "RLYB_WarnDialogBox"));
        if (!(m_initialize && m_release && m_info && m_warn)) {
            error = "libRelaybase.so lacks one of RLYB_Initialize, RLYB_Release, RLYB_InfoDialogBox, "
                    "RLYB_WarnDialogBox";
            return false;
        }
        return true;
    }

    void* m_handle = nullptr;
    RlybInitializeFn m_initialize = nullptr;
    RlybReleaseFn m_release = nullptr;
    RlybInfoDialogBoxFn m_info = nullptr;
    RlybWarnDialogBoxFn m_warn = nullptr;
};
