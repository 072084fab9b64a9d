#pragma once
// Drawing objects (brushes, pens, fonts, bitmaps) that the console keeps in its tables, counted
// while they live so that a leak check can tell that opening and closing a window a thousand times
// leaves nothing behind. UI thread only, like the objects themselves.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/pen.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ui {

// Drawing objects of ours alive now.
std::size_t LiveDrawingObjects();

namespace detail {
void CountDrawingObject(int delta);
}

template <class T> class Owned {
public:
    Owned() = default;
    explicit Owned(T object) { Reset(std::move(object)); }
    ~Owned() { Reset(); }
    Owned(Owned&& other) noexcept : m_object(std::move(other.m_object)), m_live(std::exchange(other.m_live, false)) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_object = std::move(other.m_object);
            m_live = std::exchange(other.m_live, false);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    void Reset()
    {
        if (m_live)
            detail::CountDrawingObject(-1);
        m_live = false;
        m_object = T();
    }
    // Takes the object when it is valid; an invalid object leaves the slot empty.
    bool Reset(T object)
    {
        Reset();
        if (!object.IsOk())
            return false;
        m_object = std::move(object);
        m_live = true;
        detail::CountDrawingObject(+1);
        return true;
    }
    bool IsOk() const { return m_live; }
    explicit operator bool() const { return m_live; }
    const T& Get() const { return m_object; }
    const T* operator->() const { return &m_object; }

private:
    T m_object;
    bool m_live = false;
};

using OwnedBrush = Owned<wxBrush>;
using OwnedPen = Owned<wxPen>;
using OwnedFont = Owned<wxFont>;
using OwnedBitmap = Owned<wxBitmap>;
using OwnedIcon = Owned<wxIcon>;

// Colours are written as the console's tables hold them: 0x00BBGGRR.
inline wxColour FromColorRef(uint32_t colorRef)
{
    return wxColour(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}
inline uint32_t ToColorRef(const wxColour& c)
{
    return uint32_t(c.Red()) | (uint32_t(c.Green()) << 8) | (uint32_t(c.Blue()) << 16);
}

}  // namespace ui
