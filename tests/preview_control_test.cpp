// The preview's arithmetic and log texts, and the bounded hand-over of pictures.

#include <gtest/gtest.h>

#include "picture_gate.h"
#include "preview_control.h"

namespace vantoro::preview {
namespace {

// Worked: 120 500 000 × 100 / 241 = 50 000 000 exactly, and 1 000 001 / 3 = 333 333.67 is cut to
// 333 333. A value above the maximum lands on the duration. A zero duration or zero maximum gives
// no target.
TEST(PreviewSlider, ReleaseSeeksProportionallyWithTruncation) {
  struct Case {
    int64_t durationUs;
    int value;
    int max;
    std::optional<int64_t> target;
  };
  for (const Case& c : {
           Case{120500000, 100, 241, 50000000},  // 120 500 000 x 100 / 241
           Case{120500000, 241, 241, 120500000},
           Case{120500000, 0, 241, 0},
           Case{1000001, 1, 3, 333333},          // truncated, not rounded
           Case{36000000000, 240, 241, 35850622406},  // ten hours: no overflow
           Case{120500000, 300, 241, 120500000},  // beyond the range: kept at the end
           Case{0, 100, 241, std::nullopt},        // unknown length: no seek
           Case{120500000, 100, 0, std::nullopt},  // slider without range before the first open
       }) {
    EXPECT_EQ(sliderSeekTarget(c.durationUs, c.value, c.max), c.target) << c.durationUs << " " << c.value;
  }
}

// Worked: 60 250 000 × 241 / 120 500 000 = 120.5, truncated to 120. A position past the end is
// held at the maximum. A negative position, zero length or zero maximum yields nothing.
TEST(PreviewSlider, PositionReportsMoveTheSliderOnlyWithAKnownLength) {
  struct Case {
    int64_t ptsUs;
    int64_t durationUs;
    int max;
    std::optional<int> value;
  };
  for (const Case& c : {Case{60250000, 120500000, 241, 120}, Case{0, 120500000, 241, 0},
                        Case{120499999, 120500000, 241, 240}, Case{130000000, 120500000, 241, 241},
                        Case{-1, 120500000, 241, std::nullopt}, Case{5000000, 0, 241, std::nullopt},
                        Case{5000000, 120500000, 0, std::nullopt}}) {
    EXPECT_EQ(sliderValueForPosition(c.ptsUs, c.durationUs, c.max), c.value) << c.ptsUs << " " << c.durationUs;
  }
}

TEST(PreviewLog, FileOpenLineAndStateNames) {
  // Microseconds are shown as seconds with two decimals, so 1 234 567 gives 1.23.
  EXPECT_EQ(fileOpenLogLine(120500000, 320, 240), "duration: 120.50, frame size: 320x240");
  EXPECT_EQ(fileOpenLogLine(1234567, 1920, 1080), "duration: 1.23, frame size: 1920x1080");
  EXPECT_EQ(fileOpenLogLine(0, 0, 0), "duration: 0.00, frame size: 0x0");
  const char* names[] = {"Play", "Pause", "Resume", "Step", "Stop", "End"};
  // Indexing names by the state's value needs psPlay to be 0 and the states to run consecutively
  // up to psEnd.
  for (int s = engine::psPlay; s <= engine::psEnd; ++s)
    EXPECT_STREQ(playStateName(static_cast<engine::TPlayState>(s)), names[s]);
}

TEST(PreviewPictureGate, AtMostTwoPicturesOutAndTheNewestWaits) {
  std::vector<engine::TPicturePtr> held;
  // The callback stands in for the window: each picture the gate hands over is kept in held until
  // the test lets it go.
  auto gate = std::make_shared<engine::PictureGate>([&](engine::TPicturePtr p) { held.push_back(std::move(p)); });
  for (int i = 1; i <= 5; ++i) {
    auto picture = std::make_unique<engine::TVideoPicture>();
    picture->PtsUs = i;
    gate->offer(std::move(picture));
  }
  // Of five pictures offered, only two are handed out. The rest wait, and a newer one replaces an
  // older one waiting.
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(gate->inFlight(), 2);
  engine::TPicturePtr painted = std::move(held.front());
  held.erase(held.begin());
  // Destroying a handed-out picture frees a slot, and the waiting picture is delivered at once.
  // That is why held is back to two before the next check.
  painted.reset();  // the window painted the first one and lets it go
  ASSERT_EQ(held.size(), 2u);
  // Pictures 3 and 4 were replaced by picture 5 while waiting.
  EXPECT_EQ(held.back()->PtsUs, 5) << "the newest, not the oldest waiting";
  held.clear();
  EXPECT_EQ(gate->inFlight(), 0);

  // After close, offers are dropped rather than delivered.
  gate->close();
  gate->offer(std::make_unique<engine::TVideoPicture>());
  EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace vantoro::preview
