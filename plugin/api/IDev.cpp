// The neutral defaults of the device interface.
#include "plugin/api/IDev.h"

IDev::~IDev() = default;

void IDev::SetState(CState*) {}
CState* IDev::GetState() { return nullptr; }
CState* IDev::FindState(int) { return nullptr; }

void IDev::SetMaster(IDev* master) { m_pMaster = master; }
IDev* IDev::GetMaster() { return m_pMaster; }
void IDev::SetSlaveAddr(uint8_t addr) { m_bySlaveAddr = addr; }
void IDev::SetFwBuf(const std::vector<uint8_t>& buf) { m_vecFwBuf = buf; }
void IDev::SetFwLength(uint32_t length) { m_nFwLength = length; }
IFwFinder* IDev::GetFwFinder() { return m_pFwFinder; }

void IDev::AddVidPid(int, int) {}
void IDev::RemoveVidPid(int, int) {}
bool IDev::GetVidPid(int*, int*, const uint32_t*) { return false; }

void IDev::SetLocation(const char16_t*) {}
void IDev::SetTopo(int, int) {}
std::u16string IDev::GetLocation() { return {}; }
int IDev::GetLevel() { return -1; }
int IDev::GetPort() { return -1; }

bool IDev::ForceReset2Rom() { return false; }
bool IDev::Reset2Rom() { return false; }
bool IDev::Reset2Flash() { return false; }
bool IDev::WriteFlash() { return false; }
bool IDev::CheckFlash() { return false; }

void IDev::JudgeCodeMode(IDev*) {}
void IDev::CreateFwFinder(const std::string&) {}
bool IDev::DevReadVersion(uint16_t*) { return false; }
bool IDev::DevErase() { return false; }
bool IDev::IsOnline() { return false; }
bool IDev::IsOffline() { return false; }

bool IDev::Arrive(uint32_t, uint32_t) { return false; }
bool IDev::Arrive(uint32_t) { return false; }
bool IDev::Remove() { return false; }

bool IDev::InitDev(uint8_t) { return true; }
bool IDev::UnInitDev(uint8_t) { return true; }
bool IDev::IsSameDevInst(uint32_t) { return false; }
bool IDev::SetDLSlaveAddr(uint8_t, uint8_t) { return false; }

void IDev::Reserved36() {}
void IDev::Reserved37() {}

uint32_t IDev::VendorBlockWrite(const uint8_t*, uint8_t, uint16_t, const void*, uint8_t, uint32_t) {
    return 0xFFFFFFFF;
}
uint32_t IDev::VendorBlockRead(const uint8_t*, uint8_t, uint16_t, void*, uint8_t, uint32_t) { return 0xFFFFFFFF; }
uint32_t IDev::I2CConfigImpl(uint8_t, uint8_t, uint8_t) { return 0xFFFFFFFF; }
uint32_t IDev::I2CWriteImpl(uint32_t, const void*, uint16_t) { return 0xFFFFFFFF; }
uint32_t IDev::I2CReadImpl(uint32_t, void*, uint16_t) { return 0xFFFFFFFF; }

bool IDev::GetVersionFromBuf(uint16_t*, int) { return false; }
bool IDev::IsMatch(uint32_t) { return false; }
void IDev::ResetState() {}
