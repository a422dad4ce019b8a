#pragma once
// Small GDI helpers of the window: an off-screen image and point sizes in pixels.
#include <windows.h>

namespace gdi {

// The font height (negative: character height) of `tenths` tenths of a point on the screen.
int PointHeight(int tenths);

// A font of `face` at `tenths` tenths of a point with `weight`; the caller owns it.
HFONT CreatePointFont(int tenths, const wchar_t* face, int weight);

// An off-screen image: a memory device context with a bitmap compatible with another one.
class MemoryDC {
public:
    MemoryDC() = default;
    ~MemoryDC();
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    // False (and nothing made) when `width` or `height` is not positive or GDI refuses.
    bool Create(HDC compatible, int width, int height);
    HDC Get() const { return m_dc; }
    // Copies the whole image to 0,0 of `target` in one operation.
    void CopyTo(HDC target) const;

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    int m_width = 0, m_height = 0;
};

}  // namespace gdi
