#pragma once
// Leaves out root hubs: hubs whose parent is one of the USB host controllers present when the
// filter was made.
#include <vector>

#include "plugin/discovery/IFilterEx.h"

class CRootHubFilter : public IFilterEx {
public:
    // Takes the list of present host controllers (EnumHostController).
    CRootHubFilter();
    ~CRootHubFilter() override = default;

    // True when devInst's parent is a host controller of the list (a root hub).
    bool Filter(DEVINST devInst) override;

    // Fills the list with the present host controllers, in enumeration order. When the
    // enumeration fails the list is left empty (root hubs are then not filtered).
    void EnumHostController();

    const std::vector<DEVINST>& HostControllers() const { return m_vecHostController; }

private:
    std::vector<DEVINST> m_vecHostController;
};
