#pragma once
// Faults a test (or the simulated plug-in's "hubsim.ini") injects into an emulated hub: the
// N-th request of a given name misbehaves in one of a few ways real hardware does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class HubFaultKind {
    Stall,    // the request is refused (STALL handshake); nothing changes in the hub
    Timeout,  // the hub never completes the request; the host gives up after its timeout
    Drop,     // power cut at this request: the hub falls off the bus at once and comes back
              // running ROM code; a flash write or erase in progress is left half done
    Stay,     // a reset request is accepted but the hub never leaves the bus (resets only)
    Lost,     // a reset request is accepted, the hub leaves and never comes back (resets only)
    Flip,     // the block is written and then one bit of it flips in flash (WriteFlash only)
    Short,    // an IN request is answered with half the bytes asked for, rounded down (at
              // least one fewer); nothing beyond them reaches the host's buffer (IN requests only)
};

struct HubFault {
    std::string request;      // request name without prefix: "WriteFlash", "FWReset", ...
    uint32_t occurrence = 1;  // 1-based count of requests of that name reaching the hub
    HubFaultKind kind = HubFaultKind::Stall;
};

// The request names the hub knows, in the form faults and the request log use.
bool IsHubRequestName(std::string_view name);
// Those names in a fixed order ("SetVdCmd", "GetStatus", ... "GetDescriptor"): `count` of them.
const char* const* HubRequestNames(size_t& count);
// Whether a request of that name carries its data from the hub to the host.
bool IsHubInRequest(std::string_view name);
// Whether `kind` can apply to `request` (Stay and Lost need a reset, Flip a flash write, Short
// an IN request).
bool FaultApplies(const HubFault& fault);

// "REQUEST:N:KIND", for example "WriteFlash:3:drop"; KIND is one of stall, timeout, drop,
// stay, lost, flip, short; N is a decimal count from 1. False (and `out` untouched) for anything
// else, including a kind that cannot apply to the request.
bool ParseHubFault(std::string_view text, HubFault& out);
// A list of such texts separated by commas, semicolons, blanks or line ends, appended to `out`. All or
// nothing: false (and `out` untouched) when one of them does not parse.
bool ParseHubFaults(std::string_view text, std::vector<HubFault>& out);
// The lower-case name of a kind, as ParseHubFault reads it.
const char* FaultKindName(HubFaultKind kind);

}  // namespace sim
