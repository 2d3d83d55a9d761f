// The style palette's state that outlives the palette: whether it shows its advanced layout. The
// palette itself is not part of this build yet; the application object stores the setting.
#pragma once

// The style palette shows its advanced layout ("AdvancedStyle" preference).
extern bool gAdvancedStyleWnd;
