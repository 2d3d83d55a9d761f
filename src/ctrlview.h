// CtrlView: one of the main layer's two bars (the tool options bar at the top, the control bar with
// the playback controls at the bottom): a box gradient with a separating line along one edge.
// Owns its child widgets through the view tree and the Reset Tool menu once it was opened.
#pragma once

#include "rv_platform/rv_view.h"

#include <memory>

class RV_Menu;

class CtrlView : public RV_View {
public:
    // edgeAtBottom: the separating line lies along the bottom edge (the top bar), else along the
    // top edge; flags the follow-edge flags; resetMenu: the bar offers the Reset Tool menu.
    CtrlView(bool edgeAtBottom, unsigned int flags, bool resetMenu);
    ~CtrlView() override;

    // The gradient, the outline row and the shadow row next to it, then the children.
    void InitBackground() override;
    // With the reset flag, a press on the third child (the tool's icon, else its options) opens
    // the Reset Tool menu for the layer; every press then goes on to the view base
    // (mainlayer_tools.cpp).
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    RV_Menu* ResetToolMenu() const { return fResetToolMenu.get(); }

    bool EdgeAtBottom() const { return fEdgeAtBottom; }
    bool HasResetMenu() const { return fResetMenu; }

private:
    bool fEdgeAtBottom;
    bool fResetMenu;
    std::unique_ptr<RV_Menu> fResetToolMenu;  // made at the first press that opens it
};
