#pragma once
#include "data/VariableMap.h"
#include "ui/PlayTime.h"

// The part of a player's state that scripts reach: persistent script globals and play time.
// One player state at a time is current.
class BasicPlayerState {
public:
    BasicPlayerState() = default;
    BasicPlayerState(const BasicPlayerState&) = delete;
    BasicPlayerState& operator=(const BasicPlayerState&) = delete;
    virtual ~BasicPlayerState();
    virtual void MakeCurrent();

    // Whether the player has seen the intro.
    bool started = false;
    // Hours, minutes and centiseconds (the record's ticks): the board's clock is this record.
    PlayTime playTime;
    VariableMap symbols;
};

// The current player state; null when none is current.
extern BasicPlayerState* gPlayerState;
