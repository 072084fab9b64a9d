#pragma once
// What the ASCII export and import option dialogs share: the dialect list, the four checks of the
// kinds of record kept in step with their clicks, the file chosen and its folder kept in the
// program settings.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <wx/string.h>

#include "console/records/ProgramSetupRecords.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/showfile/dialogs/ShowFileBox.h"

class CStaticTextExtend;

// A Windows-1252 text as the dialogs' controls show it: UTF-8 with plain line ends.
wxString AsciiDialogText(std::string_view cp1252);

// The longest text resource the dialogs take.
inline constexpr std::size_t ASCII_DIALOG_TEXT_MAX = 64000;
using AsciiDialogTextBuffer = std::array<char, ASCII_DIALOG_TEXT_MAX + 1>;
// A text resource copied NUL-terminated into buffer; null when it is empty or over the limit.
const char* CopyAsciiDialogText(const unsigned char* text, std::size_t size, AsciiDialogTextBuffer& buffer);

// "Status :" of the progress dialogs: "SUCCESS" in green or "ERROR" in dark red, bold on the
// button face.
void ShowAsciiOutcome(CStaticTextExtend* status, bool succeeded);

struct AsciiOptionCheck {
    int id;
    int bit;
};

class CAsciiOptionsDialog : public CShowDialog {
public:
    // After IDOK.
    int Dialect() const { return m_dialect; }
    int Options() const { return m_options; }
    // The chosen file's path as the system names it (UTF-8), and its name without the extension
    // (Windows-1252).
    const std::string& FilePath() const { return m_filePath; }
    const std::string& FileName() const { return m_fileName; }

protected:
    // folder: the program settings' folder that starts the box and takes the chosen one;
    // dialectId, checks: the dialect list's and the checks' controls; allOptions: every check set.
    CAsciiOptionsDialog(const StartupScreen& screen, int entry, ProgramSetup2035& setup, int folder, int dialectId,
                        const std::array<AsciiOptionCheck, 4>& checks, int allOptions);

    // The info text into its control, the dialects listed, the standard one and every kind chosen.
    void ShowOptions(int infoId, const char* infoText);
    void OnCommand(int id, int code) override;
    // The options as the checks and the list show them when the file is asked for.
    void TakeShownOptions();
    // The settings' folder the box starts in (UTF-8).
    std::string StartFolder() const;
    // The chosen file kept, its folder into the settings; the dialog ends with IDOK.
    void EndWithFile(const ChosenShowFile& chosen);

private:
    void ShowChecks();
    int ShownDialect() const;

    ProgramSetup2035& m_setup;
    int m_folder;
    int m_dialectId;
    std::array<AsciiOptionCheck, 4> m_checks;
    int m_allOptions;
    int m_dialect = 0;
    int m_options = 0;
    std::string m_filePath;
    std::string m_fileName;
};
