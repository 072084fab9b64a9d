#pragma once
// Views refreshed by worker threads (the display refresh thread, the status clock, the playback
// clock): the worker never draws and never touches the window. It posts "frame ready" through the
// view's FrameSignal; however often it posts and however slow the screen is, at most one post per
// view waits in the UI queue. On the UI thread the view reads the shared state once, paints the
// frame into its back buffer, and its paint handler only copies the back buffer to the screen.
#include "ui/OwnerDraw.h"
#include "ui/WindowHandle.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ui {

class CoalescingView;

// What a worker holds of a view: safe to keep and post after the view is gone (posts are then
// dropped). Post from any thread.
class FrameSignal : public std::enable_shared_from_this<FrameSignal> {
public:
    explicit FrameSignal(WindowHandle view) : m_view(view) {}
    // Queues one "frame ready" unless one is already waiting.
    void Post();
    // Posts queued to the UI thread and not yet delivered: 0 or 1.
    int PostsInFlight() const { return m_inFlight.load(std::memory_order_acquire); }
    uint64_t Delivered() const { return m_delivered.load(std::memory_order_acquire); }

private:
    void Deliver();

    const WindowHandle m_view;
    std::atomic<bool> m_pending{false};
    std::atomic<int> m_inFlight{0};
    std::atomic<uint64_t> m_delivered{0};
};

class CoalescingView : public OwnerDrawWindow {
public:
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = 0);
    // For the worker: keep it, post through it.
    std::shared_ptr<FrameSignal> Signal() const { return m_signal; }

    // The last frame painted, as the screen shows it (tests, snapshots).
    const wxBitmap& BackBuffer() const { return m_back; }
    // Reads the state and paints a frame now (the delivery of a post does the same).
    void RenderFrame();

    // Copies the back buffer: all a paint does.
    void Draw(wxDC& dc) override;

protected:
    // UI thread, once per delivered frame: take the worker's state (atomics, a locked copy).
    virtual void OnFrameReady() {}
    // Paints the frame into the back buffer of client size. The default paints DrawFrame through a
    // memory DC; a view composing raw pixels (PixelFrameView) paints its own way.
    virtual void PaintBackBuffer(wxBitmap& back);
    virtual void DrawFrame(wxDC& dc);

private:
    friend class FrameSignal;

    std::shared_ptr<FrameSignal> m_signal;
    wxBitmap m_back;
};

// A frame composed in memory as RGB rows (cell frames, glyph strips), made into the back buffer
// once per frame: what a grid of hundreds of numbers draws fastest.
class PixelFrame {
public:
    void Resize(int width, int height);
    int Width() const { return m_image.GetWidth(); }
    int Height() const { return m_image.GetHeight(); }
    uint8_t* Row(int y) { return m_image.GetData() + std::size_t(y) * Width() * 3; }
    void FillRect(const wxRect& rect, const wxColour& colour);
    void FrameRect(const wxRect& rect, const wxColour& colour);
    wxImage& Image() { return m_image; }

private:
    wxImage m_image;
};

class PixelFrameView : public CoalescingView {
protected:
    // Paints into the frame; only what changed needs painting, the rest stays from before.
    virtual void ComposeFrame(PixelFrame& frame) = 0;
    void PaintBackBuffer(wxBitmap& back) override;

private:
    PixelFrame m_frame;
};

}  // namespace ui
