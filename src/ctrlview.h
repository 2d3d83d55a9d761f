// CtrlView: one of the main layer's two bars (the tool options bar at the top, the control bar with
// the playback controls at the bottom): a box gradient with a separating line along one edge.
// Owns its child widgets through the view tree.
#pragma once

#include "rv_platform/rv_view.h"

class CtrlView : public RV_View {
public:
    // edgeAtBottom: the separating line lies along the bottom edge (the top bar), else along the
    // top edge; flags the follow-edge flags; resetMenu: the bar offers the Reset Tool menu.
    CtrlView(bool edgeAtBottom, unsigned int flags, bool resetMenu);

    // The gradient, the outline row and the shadow row next to it, then the children.
    void InitBackground() override;

    bool EdgeAtBottom() const { return fEdgeAtBottom; }
    bool HasResetMenu() const { return fResetMenu; }

private:
    bool fEdgeAtBottom;
    bool fResetMenu;
};
