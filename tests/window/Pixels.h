#pragma once
// Pixel access for the window's tests: a 32-bit top-down image in a memory device context.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PixelImage {
public:
    // A width x height image filled with `fill` (0x00BBGGRR).
    PixelImage(int width, int height, COLORREF fill = RGB(255, 255, 255));
    ~PixelImage();
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    HDC Dc() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // One pixel; call GdiFlush() after drawing first (the readers below do it themselves).
    COLORREF At(int x, int y) const;
    // Number of pixels whose channels are all at most `limit` (dark text).
    int CountDark(int limit = 0x40) const;
    int Count(COLORREF colour) const;
    // The colour runs of row `y`, left to right: (colour, width).
    std::vector<std::pair<COLORREF, int>> Runs(int y) const;
    // Bounding box of the dark pixels (empty when there are none).
    RECT DarkBounds(int limit = 0x40) const;
    // Writes the image as a PNG file (8-bit RGB, stored without compression).
    bool SavePng(const std::wstring& path) const;

private:
    int m_width, m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    const uint32_t* m_bits = nullptr;  // 0x00RRGGBB per pixel, top row first
};
