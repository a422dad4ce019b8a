#pragma once
// One bank of SPI NOR flash as the hub's boot code sees it: erase sets every byte to 0xFF, a
// program can only clear bits (new = old AND data), so programming without an erase leaves
// a mix of both. Beside the cells the bank keeps what the host asked to program since the
// last erase; the hub's self-check and its boot check compare the two.
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace sim {

class NorFlash {
public:
    explicit NorFlash(uint32_t size);

    uint32_t Size() const { return static_cast<uint32_t>(m_cells.size()); }
    const std::vector<uint8_t>& Cells() const { return m_cells; }

    // Both false when the range does not lie inside the bank.
    bool Read(uint32_t address, uint8_t* out, uint32_t n) const;
    bool Program(uint32_t address, const uint8_t* data, uint32_t n);
    void Erase();
    // A power cut during a program or erase: the bank no longer holds what was asked of it.
    void MarkInterrupted() { m_interrupted = true; }
    // Flips one bit of a cell (a disturbed cell), leaving the record of what was programmed.
    void FlipBit(uint32_t address, uint8_t bit);
    // A factory-programmed image: erase, then program `image` from offset 0.
    void Load(const std::vector<uint8_t>& image);

    // True when the bank holds a whole image of at least `minimumEnd` bytes: it was
    // programmed since the erase contiguously from offset 0 up to at least `minimumEnd`, no
    // program or erase was cut short, and every programmed cell reads what the host sent.
    bool HoldsImage(uint32_t minimumEnd = 1) const;
    // End of the programmed range (0 when nothing was programmed since the erase).
    uint32_t ProgrammedEnd() const { return m_end; }

    bool Save(std::ostream& out) const;
    bool Restore(std::istream& in);

private:
    std::vector<uint8_t> m_cells;
    std::vector<uint8_t> m_expected;  // what the host programmed since the erase
    std::vector<uint8_t> m_written;   // 1 where m_expected is set
    uint32_t m_writtenCount = 0;
    uint32_t m_end = 0;
    bool m_interrupted = false;
};

}  // namespace sim
