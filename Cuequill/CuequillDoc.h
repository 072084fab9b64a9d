/*
 * Declares the document that ties one cue-text file to its edit view, remembering the file's line
 * ends between opening and saving. The three conversion commands differ only in the line end they
 * pass to Convert.
 */
#pragma once
#include <wx/docview.h>

#include <string>

#include "Cuequill/CuequillText.h"

namespace cuequill {

class CCuequillView;

class CCuequillDoc : public wxDocument {
public:
    bool OnNewDocument() override;
    bool OnOpenDocument(const wxString& filename) override;
    bool OnSaveDocument(const wxString& filename) override;

    void OnFileInfo();
    void OnConvertToWindows() { Convert("\r\n", "crlf"); }
    void OnConvertToUnix() { Convert("\n", "lf"); }
    void OnConvertToMac() { Convert("\r", "cr"); }
    void OnOpenViewer();

    LineEndKind Kind() const { return m_kind; }
    const std::string& TemporaryCopyPath() const { return m_tempCopy; }

private:
    CCuequillView* View() const;
    std::string Path() const;
    void Convert(std::string_view lineEnd, const char* name);

    // Set by opening or creating a document and used again by each save.
    LineEndKind m_kind = LINE_END_WINDOWS;
    std::string m_tempCopy;

    wxDECLARE_DYNAMIC_CLASS(CCuequillDoc);
};

}  // namespace cuequill
