#include "plugin/api/CDev.h"

CDev::CDev() = default;
CDev::CDev(const CDev& other) = default;

CDev& CDev::operator=(const CDev& other) {
    if (this != &other) IDev::operator=(other);
    return *this;
}

CDev::~CDev() = default;

void CDev::SetMaster(IDev* master) { IDev::SetMaster(master); }
IDev* CDev::GetMaster() { return IDev::GetMaster(); }
void CDev::SetSlaveAddr(uint8_t addr) { IDev::SetSlaveAddr(addr); }
void CDev::SetFwBuf(const std::vector<uint8_t>& buf) { IDev::SetFwBuf(buf); }
void CDev::SetFwLength(uint32_t length) { IDev::SetFwLength(length); }
IFwFinder* CDev::GetFwFinder() { return IDev::GetFwFinder(); }
void CDev::Release() { delete this; }
