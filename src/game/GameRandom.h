#pragma once
#include <cstddef>

#include "core/Random.h"

// Draws of the game's rules from the shared generator.

// RandomIntRange(lo, hi), from lo to hi - 1; lo itself when the range holds nothing (hi <= lo),
// where RandomIntRange's span would wrap round to a huge one.
inline int RandomWithin(int lo, int hi) { return hi <= lo ? lo : RandomIntRange(lo, hi); }

// A uniform index below count (count > 0), drawn as RandomInt(count).
inline size_t RandomIndex(size_t count) { return static_cast<size_t>(RandomInt(static_cast<int>(count))); }
