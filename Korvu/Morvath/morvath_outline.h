// Outline finding: the borders between regions of one colour in a bitmap, as closed loops of pixel
// corners with the region's colour; outer outlines run counterclockwise, those around holes
// clockwise. Every side of every pixel is traced at most once.
#pragma once

#include "Korvu/Morvath/morvath_lists.h"

// The sides of a pixel; the next side, (e + 1) mod 4, turns counterclockwise on screen.
enum edge_type : int32_t { right = 0, top = 1, left = 2, bottom = 3, no_edge = 4 };

// Every outline in the order found; pixels whose first byte is 255 start none when skip_white.
// On a fatal error (reported on standard error) the list is empty and *status is 1; else 0.
pixel_outline_list_type find_outline_pixels(bitmap_type bitmap, bool skip_white, int* status = nullptr);
void free_pixel_outline_list(pixel_outline_list_type* list);

// ---- Steps of the trace ----
bool is_outline_edge(edge_type edge, bitmap_type bitmap, uint32_t row, uint32_t col, color_type color);
edge_type next_unmarked_outline_edge(uint32_t row, uint32_t col, edge_type start, bitmap_type bitmap,
                                     bitmap_type marked, color_type color);
void mark_edge(edge_type edge, uint32_t row, uint32_t col, bitmap_type* marked);
void next_outline_edge(bitmap_type bitmap, edge_type* edge, uint32_t* row, uint32_t* col, color_type color,
                       bool clockwise, bitmap_type marked);
pixel_outline_type find_one_outline(bitmap_type bitmap, edge_type edge, uint32_t row, uint32_t col,
                                    bitmap_type* marked, bool clockwise);
void append_pixel_outline(pixel_outline_list_type* list, pixel_outline_type outline);
