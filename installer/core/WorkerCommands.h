#pragma once
// The commands a front end (and the worker itself) posts to the worker's queue.
#include <cstdint>

constexpr uint32_t WM_MP_LOADDLL = 1088;      // load all plug-ins
constexpr uint32_t WM_MP_READVERSION = 1089;  // read all versions (posted by the worker)
constexpr uint32_t WM_MP_SETBUTTON = 1090;    // decide "UPDATE" and "ForceAll" (posted by the worker)
constexpr uint32_t WM_MP_UPDATEFW = 1091;     // install firmware
constexpr uint32_t WM_MP_FORCEALL = 1092;     // wParam: 1 = "ForceAll" ticked, 0 = not ticked
constexpr uint32_t kMpQuit = 0x0012;          // ends the worker's loop (the value of WM_QUIT)

// The worker's command queue as a front end sees it. Contract: PostCommand may be called from
// any thread; it queues and returns at once. Commands run one at a time in arrival order.
class IWorkerCommands {
public:
    virtual ~IWorkerCommands() = default;
    virtual void PostCommand(uint32_t nCmd, uint32_t wParam = 0) = 0;
};
