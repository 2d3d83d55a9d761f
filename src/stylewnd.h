// The style palette's state that outlives the palette: whether it shows its advanced layout, its
// last width and the shared style it edits. The palette itself is not part of this build yet; the
// application object stores the setting. gSelectedStyle borrows a style of the document.
#pragma once

class M_Style;

// The style palette shows its advanced layout ("AdvancedStyle" preference).
extern bool gAdvancedStyleWnd;

// The width of the style palette's last layout, in pixels; the main layer sizes the right palette
// column by it. 0 until the palette has laid itself out.
extern int gStyleWndW;
// The shared style selected in the style palette, or null: new shapes take it instead of the
// new-shape properties.
extern M_Style* gSelectedStyle;
