// The style palette's state that outlives the palette: whether it shows its advanced layout, and the
// shared style it edits. The palette itself is not part of this build yet; the application object
// stores the setting. gSelectedStyle borrows a style of the document.
#pragma once

class M_Style;

// The style palette shows its advanced layout ("AdvancedStyle" preference).
extern bool gAdvancedStyleWnd;
// The shared style selected in the style palette, or null: new shapes take it instead of the
// new-shape properties.
extern M_Style* gSelectedStyle;
