#include "shell/frame/CentredPlacement.h"

namespace shell {
namespace {

PlacementPoint InsideOf(PlacementPoint corner, const FrameMargins& frame) {
    return {corner.x + frame.left, corner.y + frame.top};
}

}  // namespace

PlacementPoint CentredPlacement::FrameCorner(const PlacementRect& area, int width, int height,
                                             const FrameMargins& frame) {
    const int outerWidth = width + frame.left + frame.right;
    const int outerHeight = height + frame.top + frame.bottom;
    return {area.x + (area.width - outerWidth) / 2, area.y + (area.height - outerHeight) / 2};
}

void CentredPlacement::Placed(PlacementPoint corner, const FrameMargins& frame) {
    corner_ = corner;
    frame_ = frame;
    placed_ = true;
}

bool CentredPlacement::NeedsPlacing(PlacementPoint inside, const FrameMargins& frame) {
    if (!placed_ || userMoved_ || frame == frame_) return false;
    // A manager that takes the window in either keeps its inside where it was (the corner of
    // the old frame) or hangs its new frame from that corner; anything else is a move.
    if (inside != InsideOf(corner_, frame_) && inside != InsideOf(corner_, frame)) {
        userMoved_ = true;
        return false;
    }
    return true;
}

}  // namespace shell
