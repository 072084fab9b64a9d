// The colour picker's field: a mode change to the field painted on screen (its 65,536 pixels
// composed into the back buffer in one pass, then the paint), beside a bare window filling a
// 256 x 256 image and drawing it in the same run. p99 of each, in milliseconds.
#include "bench/common/Figures.h"

#include "console/screen/QZNXView.h"
#include "console/screen/RgbPickerPage.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The field view, counting its paints.
class CountedField : public CQZNXRGBView {
public:
    void Draw(wxDC& dc) override
    {
        CQZNXRGBView::Draw(dc);
        ++paints;
    }
    int paints = 0;
};

// The baseline: a plain window that fills a 256 x 256 image and draws it.
class BareImageWindow : public wxWindow {
public:
    BareImageWindow(wxWindow* parent, const wxPoint& pos) : wxWindow(parent, wxID_ANY, pos, wxSize(256, 256))
    {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            if (m_bitmap.IsOk())
                dc.DrawBitmap(m_bitmap, 0, 0, false);
            ++paints;
        });
    }
    void Fill(int level)
    {
        wxImage image(256, 256, false);
        unsigned char* p = image.GetData();
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x, p += 3) {
                p[0] = static_cast<unsigned char>(x);
                p[1] = static_cast<unsigned char>(y);
                p[2] = static_cast<unsigned char>(level);
            }
        m_bitmap = wxBitmap(image, 24);
        Refresh(false);
    }
    int paints = 0;

private:
    wxBitmap m_bitmap;
};

// Pumps until the count moves past before; false after two seconds.
template <class Window> bool WaitPainted(Window& window, int before)
{
    const auto end = Clock::now() + std::chrono::seconds(2);
    window.Update();
    while (window.paints == before && Clock::now() < end)
        ui::PumpEvents(0);
    return window.paints != before;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 300, 20);
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_rgb_field: no display (run under Xvfb): no figure\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    RegisterViewWindowClasses();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "RGB field", wxPoint(0, 0), wxSize(600, 300));
    new wxWindow(frame, 1083, wxPoint(0, 0), wxSize(260, 260));
    frame->Show();
    auto* field = new CountedField();
    if (!field->CreateOverPlaceholder(frame, 1083, RGBVIEW_FIELD)) {
        std::printf("# bench_rgb_field: the field could not be made\n");
        return 1;
    }
    auto* bare = new BareImageWindow(frame, wxPoint(300, 0));
    ui::PumpEvents(300);

    std::vector<double> fieldMs, bareMs;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
        const int mode = run % RGB_PICKER_MODES;
        auto t0 = Clock::now();
        int before = field->paints;
        field->SetMode(mode);
        field->SetFixedLevel(run % 256);
        field->Redraw();
        missed += !WaitPainted(*field, before);
        fieldMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

        t0 = Clock::now();
        before = bare->paints;
        bare->Fill(run % 256);
        missed += !WaitPainted(*bare, before);
        bareMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double f = bench::Percentile(fieldMs, 0.99), b = bench::Percentile(bareMs, 0.99);
    std::printf("BENCH rgb_field_redraw_p99 %.3f ms ratio=%.2f target=1.5\n", f, b > 0 ? f / b : 0.0);
    std::printf(
        "# bare 256 x 256 image fill and paint p99 %.3f ms; medians %.3f / %.3f ms; %d runs, %d paints missed\n", b,
        bench::Median(fieldMs), bench::Median(bareMs), runs, missed);
    frame->Destroy();
    ui::PumpEvents(20);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
