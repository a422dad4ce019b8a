#pragma once
// The device class the plug-in exports for hosts that link against it: it carries the data
// of IDev and answers every operation with IDev's neutral default. Create it with new and
// end it with Release.
#include "plugin/api/Exports.h"
#include "plugin/api/IDev.h"

class VQ_EXPORT CDev : public IDev {
public:
    CDev();
    // Copies every field: its own copy of the image buffer, the same matcher, image reader
    // and master pointers. Assigning an object to itself changes nothing.
    CDev(const CDev& other);
    CDev& operator=(const CDev& other);
    ~CDev() override;

    void SetMaster(IDev* master) override;
    IDev* GetMaster() override;
    void SetSlaveAddr(uint8_t addr) override;
    void SetFwBuf(const std::vector<uint8_t>& buf) override;
    void SetFwLength(uint32_t length) override;
    IFwFinder* GetFwFinder() override;
    // Destroys the object through its virtual destructor and frees its memory.
    virtual void Release();
};
