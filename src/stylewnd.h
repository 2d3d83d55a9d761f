// The style palette's state that outlives the palette: whether it shows its advanced layout and its
// last width. The palette itself is not part of this build yet; the application object stores the
// setting.
#pragma once

// The style palette shows its advanced layout ("AdvancedStyle" preference).
extern bool gAdvancedStyleWnd;

// The width of the style palette's last layout, in pixels; the main layer sizes the right palette
// column by it. 0 until the palette has laid itself out.
extern int gStyleWndW;
