// imgload: image files decoded by stb_image through the file layer, always into 32-bit RGBA
// pixels (bytes R, G, B, A in memory), and the 16-bit conversion of such pixels.
#pragma once

#include "rididoda.h"

using IMGLOAD_DATA = KELVO_IMGLOAD_DATA;

IMGLOAD_DATA imgloadLoad(const char *fname);
IMGLOAD_DATA imgloadSTB(const char *fname);
IMGLOAD_DATA imgloadBAD(const char *fname);
void imgloadDownsample(IMGLOAD_DATA *img, unsigned int target_format);
