// Centring a window frame and title bar included, and placing it again when the window
// manager's frame around it changes after it was shown, unless the user has moved it.

#include <string>

#include <gtest/gtest.h>

#include "shell/frame/CentredPlacement.h"

namespace shell {
namespace {

constexpr PlacementRect kScreen{0, 0, 1280, 1024};
// A work area that starts below a panel of 30 pixels and ends 20 pixels short of the right edge.
constexpr PlacementRect kBelowPanel{0, 30, 1260, 994};
constexpr FrameMargins kNoFrame{};
// xfwm4's default theme: a 29-pixel title bar and 5-pixel borders.
constexpr FrameMargins kXfwm4{5, 29, 5, 5};
constexpr FrameMargins kThinTitle{2, 18, 2, 2};

struct CornerCase {
    const char* name;
    const char* what;
    PlacementRect area;
    int width;
    int height;
    FrameMargins frame;
    PlacementPoint corner;
};

const CornerCase kCornerCases[] = {
    {"Even", "even differences, no frame", kScreen, 500, 240, kNoFrame, {390, 392}},
    {"Framed", "the frame counts in", kScreen, 507, 239, kXfwm4, {381, 375}},
    {"Odd", "odd differences leave the spare pixel right and below", kScreen, 501, 241, kNoFrame, {389, 391}},
    {"WorkArea", "within the work area, not the screen", kBelowPanel, 500, 240, kXfwm4, {375, 390}},
    {"Larger",
     "a window larger than the area starts left of and above it",
     {0, 0, 400, 300},
     500,
     400,
     kNoFrame,
     {-50, -50}},
};

class FrameCornerTest : public testing::TestWithParam<CornerCase> {};

TEST_P(FrameCornerTest, CentresTheOuterFrame) {
    const CornerCase& row = GetParam();
    EXPECT_EQ(CentredPlacement::FrameCorner(row.area, row.width, row.height, row.frame), row.corner) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameCornerTest, testing::ValuesIn(kCornerCases),
                         [](const auto& info) { return std::string(info.param.name); });

PlacementPoint Inside(PlacementPoint corner, FrameMargins frame) {
    return {corner.x + frame.left, corner.y + frame.top};
}

// A window centred before the manager framed it (unknown frame), as when both start at once.
constexpr PlacementPoint kUnframedCorner{386, 392};

struct ReframeCase {
    const char* name;
    const char* what;
    PlacementPoint inside;  // where the window's inside stands when the new frame is seen
    FrameMargins frame;     // the frame seen then
    bool placeAgain;
};

const ReframeCase kReframeCases[] = {
    {"AdoptedInPlace", "adopted in place: inside kept where it stood", kUnframedCorner, kXfwm4, true},
    {"FramedFromCorner", "framed from the old corner: inside pushed in by the frame", Inside(kUnframedCorner, kXfwm4),
     kXfwm4, true},
    {"SameFrame", "same frame as placed for: nothing to do", kUnframedCorner, kNoFrame, false},
    {"Moved", "moved by the user before the frame changed", {100, 120}, kXfwm4, false},
    {"MovedOnePixel", "moved by one pixel is a move too", {387, 392}, kXfwm4, false},
};

class ReframeTest : public testing::TestWithParam<ReframeCase> {};

TEST_P(ReframeTest, PlacesAgainOnlyAWindowThatStayedPut) {
    const ReframeCase& row = GetParam();
    CentredPlacement placement;
    placement.Placed(kUnframedCorner, kNoFrame);
    EXPECT_EQ(placement.NeedsPlacing(row.inside, row.frame), row.placeAgain) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, ReframeTest, testing::ValuesIn(kReframeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CentredPlacementTest, NothingBeforeTheFirstPlacement) {
    CentredPlacement placement;
    EXPECT_FALSE(placement.NeedsPlacing(kUnframedCorner, kXfwm4));
    EXPECT_FALSE(placement.HasPlaced());
}

// A second change of frame (another theme, a manager that replaced the first) is followed as
// long as the window stays where it was put.
TEST(CentredPlacementTest, FollowsEveryChangeOfFrameWhileUnmoved) {
    CentredPlacement placement;
    placement.Placed(kUnframedCorner, kNoFrame);
    ASSERT_TRUE(placement.NeedsPlacing(kUnframedCorner, kXfwm4));
    const PlacementPoint framed = CentredPlacement::FrameCorner(kScreen, 507, 239, kXfwm4);
    placement.Placed(framed, kXfwm4);
    EXPECT_FALSE(placement.NeedsPlacing(Inside(framed, kXfwm4), kXfwm4));
    EXPECT_TRUE(placement.NeedsPlacing(Inside(framed, kXfwm4), kThinTitle));
}

// Once found moved, the window is the user's: later frames never move it again, even if it is
// dragged back to where it was placed.
TEST(CentredPlacementTest, AWindowFoundMovedStaysTheUsers) {
    CentredPlacement placement;
    placement.Placed(kUnframedCorner, kNoFrame);
    EXPECT_FALSE(placement.NeedsPlacing({10, 10}, kXfwm4));
    EXPECT_TRUE(placement.UserMoved());
    EXPECT_FALSE(placement.NeedsPlacing(kUnframedCorner, kThinTitle));
}

}  // namespace
}  // namespace shell
