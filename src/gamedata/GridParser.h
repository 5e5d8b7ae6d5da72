#pragma once
#include "data/Parser.h"

// The first base of the game-data readers: the XML element callbacks and attribute getters.
using GridParser = Parser;
