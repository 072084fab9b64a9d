/*
 * Drives a wxPrintout by hand through the calls a print framework would make, and draws its pages
 * with Cairo onto a PDF surface. The public function owns the surface and its context; the page
 * loop borrows the context and reports whether the pages came out.
 */
#include "Cuequill/PdfPrint.h"

#include <wx/dc.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/print.h>

#include <cairo-pdf.h>
#include <cairo.h>

namespace cuequill {

namespace {

constexpr int PAGE_WIDTH = 595, PAGE_HEIGHT = 842;  // A4 in points

bool PrintPages(wxPrintout& printout, cairo_t* cr)
{
    wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer();
    if (!renderer)
        return false;
    wxGCDC dc(renderer->CreateContextFromNativeContext(cr));
    printout.SetDC(&dc);
    printout.SetPageSizePixels(PAGE_WIDTH, PAGE_HEIGHT);
    printout.SetPageSizeMM(210, 297);
    // At 72 dots an inch one pixel is one point: 210 mm / 25.4 * 72 gives 595, the page width.
    printout.SetPPIPrinter(72, 72);
    printout.SetPPIScreen(72, 72);
    printout.SetPaperRectPixels(wxRect(0, 0, PAGE_WIDTH, PAGE_HEIGHT));
    printout.OnPreparePrinting();
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    printout.OnBeginPrinting();
    // A graphics context is no printer: its document start answers no, and nothing needs starting.
    printout.OnBeginDocument(from, to);
    bool ok = true;
    for (int page = from; ok && page <= to && printout.HasPage(page); ++page) {
        ok = printout.OnPrintPage(page);
        dc.GetGraphicsContext()->Flush();
        cairo_show_page(cr);
    }
    printout.OnEndDocument();
    printout.OnEndPrinting();
    // The device context is a local, so the printout must drop its pointer before this function
    // returns.
    printout.SetDC(nullptr);
    return ok;
}

}  // namespace

bool PrintToPdfFile(wxPrintout& printout, const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), PAGE_WIDTH, PAGE_HEIGHT);
    cairo_t* cr = cairo_create(surface);
    bool ok = PrintPages(printout, cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so write errors show in the status read after it.
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace cuequill
