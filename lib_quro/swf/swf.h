// Our SWF writer's calls in one include: movies, shapes with their fills and gradients, bitmaps,
// movie clips, display items and MP3 sound streams, each on an opaque handle.
#pragma once

#include "lib_quro/swf/swf_bitmap.h"
#include "lib_quro/swf/swf_clip.h"
#include "lib_quro/swf/swf_displayitem.h"
#include "lib_quro/swf/swf_movie.h"
#include "lib_quro/swf/swf_shape.h"
#include "lib_quro/swf/swf_sound.h"
