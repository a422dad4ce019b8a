// The emulated hub's state file ("hub.state"): any bytes under that name are loaded or
// refused, never half-loaded. A refused file leaves the hub as it was; a loaded one is a
// state the hub can save and load again, and saving it once more gives the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sim/clock/VirtualClock.h"
#include "sim/hub/EmulatedHub.h"

namespace {

// A hub with a tiny flash and EEPROM, so that whole state files are small enough to fuzz.
sim::HubConfig SmallHub(bool dualBank, uint16_t version) {
    sim::HubConfig config;
    config.flashSize = 0x40;
    config.eepromSize = 16;
    config.version = version;  // 0: blank flash; else too small for an image, so it runs ROM code
    config.dualBank = dualBank;
    return config;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Snapshot {
    std::vector<uint8_t> bank0, bank1, eeprom;
    bool powerSaving;
    bool operator==(const Snapshot& o) const {
        return bank0 == o.bank0 && bank1 == o.bank1 && eeprom == o.eeprom && powerSaving == o.powerSaving;
    }
};
Snapshot Take(sim::EmulatedHub& hub) { return {hub.Flash(0), hub.Flash(1), hub.Eeprom(), hub.PowerSavingEnabled()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool dualBank = in.ConsumeBool();
    sim::VirtualClock clock;
    sim::EmulatedHub hub(clock, SmallHub(dualBank, 0));

    // Mostly a state file this hub wrote, with the input laid over part of it; else raw bytes.
    const std::string saved = fuzz::ScratchFolder() + "saved.state";
    std::string why;
    fuzz::Check(hub.SaveState(saved, &why), "the hub cannot save its state: " + why);
    std::string bytes = ReadBytes(saved);
    if (in.ConsumeBool()) {
        const size_t at = in.ConsumeIntegralInRange<size_t>(0, bytes.size());
        const std::string piece = in.ConsumeRemainingBytesAsString();
        bytes.replace(at, std::min(piece.size(), bytes.size() - at), piece.substr(0, bytes.size() - at));
    } else {
        bytes = in.ConsumeRemainingBytesAsString();
    }
    const std::string path = fuzz::WriteScratch("hub.state", bytes);

    const Snapshot before = Take(hub);
    if (!hub.LoadState(path, &why)) {
        fuzz::Check(!why.empty(), "a state file was refused without a reason");
        fuzz::Check(Take(hub) == before, "a refused state file changed the hub (" + why + ")");
        return 0;
    }
    const std::string first = fuzz::ScratchFolder() + "first.state";
    fuzz::Check(hub.SaveState(first, &why), "a loaded state cannot be saved: " + why);
    const Snapshot loaded = Take(hub);

    sim::VirtualClock otherClock;
    sim::EmulatedHub other(otherClock, SmallHub(dualBank, 0));
    fuzz::Check(other.LoadState(first, &why), "a state the hub saved is refused: " + why);
    fuzz::Check(Take(other) == loaded, "a saved state loads as another hub");
    const std::string second = fuzz::ScratchFolder() + "second.state";
    fuzz::Check(other.SaveState(second, &why) && ReadBytes(second) == ReadBytes(first),
                "saving a loaded state again gives other bytes");
    return 0;
}
