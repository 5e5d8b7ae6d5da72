#pragma once
#include "core/LiveSet.h"

class Image;

// Every image surface that exists, whichever thread made it: the image dump and the video
// statistics read it.
LiveSet<Image>& LiveImages();
