#pragma once

class RV_Dialog;
class RV_LayoutView;

// Closes a dialog's layout with the standard OK and Cancel row (aligned by alignment), puts the
// layout on the dialog and makes the two buttons its Enter and Escape keys.
void AddOkCancelRow(RV_Dialog* dialog, RV_LayoutView* layout, unsigned int alignment);
