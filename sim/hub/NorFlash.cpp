#include "sim/hub/NorFlash.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace sim {
namespace {
void PutU32(std::ostream& out, uint32_t v) {
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out.write(b, 4);
}
bool GetU32(std::istream& in, uint32_t& v) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
    v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}
bool InRange(uint32_t address, uint32_t n, uint32_t size) { return address <= size && n <= size - address; }
}  // namespace

NorFlash::NorFlash(uint32_t size) : m_cells(size, 0xFF), m_expected(size, 0xFF), m_written(size, 0) {}

bool NorFlash::Read(uint32_t address, uint8_t* out, uint32_t n) const {
    if (!InRange(address, n, Size())) return false;
    std::copy_n(m_cells.begin() + address, n, out);
    return true;
}

bool NorFlash::Program(uint32_t address, const uint8_t* data, uint32_t n) {
    if (!InRange(address, n, Size())) return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a = address + i;
        m_cells[a] &= data[i];  // a program pulse can only clear bits
        m_expected[a] = data[i];
        if (!m_written[a]) {
            m_written[a] = 1;
            ++m_writtenCount;
        }
    }
    m_end = std::max(m_end, address + n);
    return true;
}

void NorFlash::Erase() {
    std::fill(m_cells.begin(), m_cells.end(), 0xFF);
    std::fill(m_expected.begin(), m_expected.end(), 0xFF);
    std::fill(m_written.begin(), m_written.end(), 0);
    m_writtenCount = 0;
    m_end = 0;
    m_interrupted = false;
}

void NorFlash::FlipBit(uint32_t address, uint8_t bit) {
    if (address < Size()) m_cells[address] ^= static_cast<uint8_t>(1u << (bit & 7));
}

void NorFlash::Load(const std::vector<uint8_t>& image) {
    Erase();
    Program(0, image.data(), static_cast<uint32_t>(std::min<size_t>(image.size(), Size())));
}

bool NorFlash::HoldsImage(uint32_t minimumEnd) const {
    if (m_interrupted || m_writtenCount == 0 || m_writtenCount != m_end || m_end < minimumEnd) return false;
    return std::equal(m_cells.begin(), m_cells.begin() + m_end, m_expected.begin());
}

bool NorFlash::Save(std::ostream& out) const {
    PutU32(out, Size());
    PutU32(out, m_writtenCount);
    PutU32(out, m_end);
    out.put(m_interrupted ? 1 : 0);
    out.write(reinterpret_cast<const char*>(m_cells.data()), Size());
    out.write(reinterpret_cast<const char*>(m_expected.data()), Size());
    out.write(reinterpret_cast<const char*>(m_written.data()), Size());
    return static_cast<bool>(out);
}

bool NorFlash::Restore(std::istream& in) {
    uint32_t size = 0, count = 0, end = 0;
    if (!GetU32(in, size) || size != Size() || !GetU32(in, count) || !GetU32(in, end) || end > size || count > size)
        return false;
    int interrupted = in.get();
    if (interrupted != 0 && interrupted != 1) return false;
    std::vector<uint8_t> cells(size), expected(size), written(size);
    for (auto* v : {&cells, &expected, &written})
        if (!in.read(reinterpret_cast<char*>(v->data()), size)) return false;
    if (static_cast<uint32_t>(std::count(written.begin(), written.end(), 1)) != count) return false;
    m_cells = std::move(cells);
    m_expected = std::move(expected);
    m_written = std::move(written);
    m_writtenCount = count;
    m_end = end;
    m_interrupted = interrupted == 1;
    return true;
}

}  // namespace sim
