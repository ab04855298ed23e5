#pragma once
// Where a centred window goes, frame and title bar included, and when it must go there again.
// The window manager's frame is known only once the manager has taken the window in, and that
// may happen after the window is shown: a manager that starts at the same moment as the
// program adopts the window, already on screen, some time later and keeps it where it stands.
// So the window is placed again whenever the frame around it changes, as long as it still
// stands where the last placement put it; once the user has moved it, it stays there.
// No Qt here: the frame's Qt side measures the screen and moves the window.

namespace shell {

struct PlacementPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PlacementPoint&) const = default;
};

struct PlacementRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window manager's frame around the window's inside, in pixels.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};

class CentredPlacement {
public:
    // The corner of the frame that centres a window whose inside is width x height, with the
    // frame around it, in the area (the screen's work area); an odd difference leaves the spare pixel right and below.
    static PlacementPoint FrameCorner(const PlacementRect& area, int width, int height, const FrameMargins& frame);

    // Notes that the window's frame corner was put at `corner` for this frame.
    void Placed(PlacementPoint corner, const FrameMargins& frame);

    // Given where the window's inside now stands and the frame around it now: true when it
    // must be centred again, because the frame is not the one it was centred for and the
    // window has not been moved since. A window found moved is never placed again.
    bool NeedsPlacing(PlacementPoint inside, const FrameMargins& frame);

    bool HasPlaced() const { return placed_; }
    bool UserMoved() const { return userMoved_; }

private:
    PlacementPoint corner_;
    FrameMargins frame_;
    bool placed_ = false;
    bool userMoved_ = false;
};

}  // namespace shell
