#pragma once
// Frames a scripted run does not look at: the device checks and counts
// their draws, clears and presents but carries none of them out.
namespace platform {

class Device;

// False when the device cannot skip drawing (it then draws every frame).
bool SetDrawingSkipped(Device* device, bool skip);
bool DrawingSkipped(const Device* device);
// True while a draw now would be left out: a skipped frame that draws into
// the back buffer (other render targets are drawn all the same).
bool TargetDrawingSkipped(const Device* device);

}  // namespace platform
