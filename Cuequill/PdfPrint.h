#pragma once
// A printout rendered straight into a PDF file (A4, 72 points an inch), without a print dialog or
// a printer: what the test mode's print to a named file uses.
#include <string>

class wxPrintout;

namespace cuequill {

// Every page of printout into the PDF file at path; false when the file cannot be written.
bool PrintToPdfFile(wxPrintout& printout, const std::string& path);

}  // namespace cuequill
