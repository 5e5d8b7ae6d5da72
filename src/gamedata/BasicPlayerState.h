#pragma once
#include "data/VariableMap.h"

// The part of a player's state that scripts reach: persistent script globals and play time.
// One player state at a time is current.
class BasicPlayerState {
public:
    BasicPlayerState() = default;
    BasicPlayerState(const BasicPlayerState&) = delete;
    BasicPlayerState& operator=(const BasicPlayerState&) = delete;
    virtual ~BasicPlayerState();
    virtual void MakeCurrent();

    bool started = false;
    int hours = 0;
    int minutes = 0;
    int centiseconds = 0;
    VariableMap symbols;
};

// The current player state; null when none is current.
extern BasicPlayerState* gPlayerState;
