#include "installer/win32/Gdi.h"

#include <cwchar>

namespace gdi {

int PointHeight(int tenths) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return -(tenths * dpi / 720);
}

HFONT CreatePointFont(int tenths, const wchar_t* face, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = PointHeight(tenths);
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

MemoryDC::~MemoryDC() {
    if (!m_dc) return;
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

bool MemoryDC::Create(HDC compatible, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    m_dc = CreateCompatibleDC(compatible);
    if (!m_dc) return false;
    m_bitmap = CreateCompatibleBitmap(compatible, width, height);
    if (!m_bitmap) {
        DeleteDC(m_dc);
        m_dc = nullptr;
        return false;
    }
    m_old = SelectObject(m_dc, m_bitmap);
    m_width = width;
    m_height = height;
    return true;
}

void MemoryDC::CopyTo(HDC target) const {
    if (m_dc) BitBlt(target, 0, 0, m_width, m_height, m_dc, 0, 0, SRCCOPY);
}

}  // namespace gdi
