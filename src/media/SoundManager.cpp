/*
 * Gives the caller sole ownership of a newly made manager.
 */
#include "media/SoundManager.h"

std::unique_ptr<SoundManager> MakeSoundManager(platform::WindowHandle) { return std::make_unique<SoundManager>(); }
