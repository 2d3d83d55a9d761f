// The tracer's output writers, chosen by format name: EPS (and "ai", the same writer) for the
// artwork importer, and Sketch, SVG, XFIG, DXF R14 and DXF R12. Writers take an open stream, a title,
// the bounding box and the spline lists; the caller opens and closes the stream.
#pragma once

#include "Korvu/Morvath/morvath_lists.h"

#include <cstdio>

using output_write = int (*)(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                             spline_list_array_type shape);

// The writer of an exact (case-sensitive) format name, or null.
output_write output_get_handler(const char* name);

extern const char* const version_string;  // "Morvath version 0.25"

int output_eps_writer(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                      spline_list_array_type shape);
int output_sk_writer(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                     spline_list_array_type shape);
int output_svg_writer(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                      spline_list_array_type shape);
int output_fig_writer(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                      spline_list_array_type shape);
int output_dxf_writer(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                      spline_list_array_type shape);
int output_dxf12_writer(FILE* file, const char* name, int llx, int lly, int urx, int ury,
                        spline_list_array_type shape);
