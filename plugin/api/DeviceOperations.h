#pragma once
// The working objects of one device operation and their set-up and tear-down. They live from
// InitDevFlow to UnInitClearUp (or VQ_Finalize); the host never runs two device operations
// at once, so none of this is locked.
class IDev;
class IDevFinder;
class IPropertyEx;
class IMpFlow;

extern IDev* g_pDev;               // CHubDev, or CHubDev2 when OldHubDev is 1
extern IDevFinder* g_pDevFinder;   // CHubFind with g_pDev in its list
extern IPropertyEx* g_pproperty;   // CPropertyEx, registered with CRequestCMD
extern IMpFlow* g_pFlow;           // CUniversalFlow over g_pDevFinder and g_pDev

// Creates the working objects from the settings and loads the image into the device. False
// (with its log line) on a wrong identity, a port missing for a topology, an unreadable
// image; the objects stay in place and the caller follows with UnInitClearUp.
bool InitDevFlow();
// Destroys the working objects in order: device, finder, access object (after unloading the
// proxy driver), flow.
void UnInitClearUp();
