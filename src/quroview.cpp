#include "src/quroview.h"

#include "lib_quro/quroglobals.h"

QuroView::QuroView(RV_Rect frame, QuroDoc* doc, unsigned int flags, bool focusFrame)
    : RV_View(flags), fDoc(doc), fCurTool(nullptr), fFocusFrame(focusFrame),
      fQualityFlags(QuroGlobals::QualityFlags)
{
    SetLocation(frame.left, frame.top);
    SetShape(frame.Width(), frame.Height());
}
