/*
 * Maps the document's tables, takes its path from the arguments and runs the dialog on it; a
 * failed mapping ends in an error box and exit code 1.
 */
#include "Cuelens/CuelensApp.h"

#include "Cuelens/CuelensDlg.h"

#include <memory>

namespace cuelens {

std::string JoinedArguments(int argc, char** argv)
{
    std::string path;
    // Arguments "my" and "show.asc" give "my show.asc"; without arguments the path stays empty.
    for (int i = 1; i < argc; ++i)
        path += (i > 1 ? " " : "") + std::string(argv[i]);
    return path;
}

int CCuelensApp::InitInstance(int argc, char** argv)
{
    auto doc = std::make_unique<CuelensDocument>();
    if (!doc->tables.Map()) {
        ShowErrorBox(nullptr, CUELENS_SYSTEM_ERROR);
        return 1;
    }
    doc->path = JoinedArguments(argc, argv);
    // The dialog keeps a reference to the document, so the document must outlive it.
    CCuelensDlg dialog(*doc);
    if (dialog.Create(nullptr))
        dialog.RunModal();
    return 0;
}

}  // namespace cuelens
