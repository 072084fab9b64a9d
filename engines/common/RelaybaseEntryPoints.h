#pragma once
// For the tests of libRelaybase: the library opened by file, as the engines open it, and the entry
// points the tests call. A fixture derives from it and calls OpenRelaybase in its SetUp.
#include <string>

#include "engines/common/RelaybaseLibrary.h"
#include "engines/common/TestFolders.h"

class RelaybaseEntryPoints {
protected:
    // False with the reason in error when the library or one of its entry points is missing.
    bool OpenRelaybase(std::string& error)
    {
        RelaybaseLibrary library;
        const bool loaded = library.Load(BuiltLibraryFolder() + "/libRelaybase.so", &error);
        m_handle = library.handle;
        m_initialize = library.initialize;
        m_release = library.release;
        m_info = library.infoDialogBox;
        m_warn = library.warnDialogBox;
        return loaded;
    }

    void* m_handle = nullptr;
    RlybInitializeFn m_initialize = nullptr;
    RlybReleaseFn m_release = nullptr;
    RlybInfoDialogBoxFn m_info = nullptr;
    RlybWarnDialogBoxFn m_warn = nullptr;
};
