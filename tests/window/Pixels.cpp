#include "tests/window/Pixels.h"

#include <algorithm>
#include <cstdio>

PixelImage::PixelImage(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<const uint32_t*>(bits);
    m_dc = CreateCompatibleDC(nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(m_dc, &all, brush);
    DeleteObject(brush);
    GdiFlush();
}

PixelImage::~PixelImage() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

COLORREF PixelImage::At(int x, int y) const {
    GdiFlush();
    const uint32_t p = m_bits[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int PixelImage::CountDark(int limit) const {
    int n = 0;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            COLORREF c = At(x, y);
            if (GetRValue(c) <= limit && GetGValue(c) <= limit && GetBValue(c) <= limit) ++n;
        }
    return n;
}

int PixelImage::Count(COLORREF colour) const {
    int n = 0;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) n += At(x, y) == colour;
    return n;
}

std::vector<std::pair<COLORREF, int>> PixelImage::Runs(int y) const {
    std::vector<std::pair<COLORREF, int>> runs;
    for (int x = 0; x < m_width; ++x) {
        COLORREF c = At(x, y);
        if (!runs.empty() && runs.back().first == c)
            ++runs.back().second;
        else
            runs.emplace_back(c, 1);
    }
    return runs;
}

RECT PixelImage::DarkBounds(int limit) const {
    RECT box{m_width, m_height, 0, 0};
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            COLORREF c = At(x, y);
            if (GetRValue(c) > limit || GetGValue(c) > limit || GetBValue(c) > limit) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    if (box.left >= box.right) box = RECT{0, 0, 0, 0};
    return box;
}

bool PixelImage::SaveBmp(const std::wstring& path) const {
    const int stride = (m_width * 3 + 3) & ~3;
    const DWORD imageSize = static_cast<DWORD>(stride * m_height);
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + imageSize;
    ih.biSize = sizeof(ih);
    ih.biWidth = m_width;
    ih.biHeight = m_height;  // bottom-up
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = imageSize;
    std::vector<unsigned char> rows(imageSize, 0);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            COLORREF c = At(x, y);
            unsigned char* p = &rows[static_cast<size_t>((m_height - 1 - y) * stride + x * 3)];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(&fh, sizeof(fh), 1, f) == 1 && fwrite(&ih, sizeof(ih), 1, f) == 1 &&
              fwrite(rows.data(), 1, rows.size(), f) == rows.size();
    return fclose(f) == 0 && ok;
}
