// The preview player against generated clips: opening paused, playing, pausing,
// seeking, the end, stopping and muting. Sound goes to SDL's dummy driver.

#include <algorithm>
#include <chrono>
#include <thread>

#include "preview_test_util.h"

namespace vantoro::previewtest {
namespace {

using namespace std::chrono_literals;
using engine::TFFPlayer;
using engine::TPlayState;

class PreviewPlayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    s_dir = new ScratchDir("player");
    testmedia::ClipSpec clip;
    clip.seconds = 3.0;
    s_clip = *s_dir / "clip.mkv";
    ASSERT_EQ(testmedia::makeClip(s_clip, clip), "");
    testmedia::ClipSpec shortClip;
    shortClip.seconds = 1.0;
    s_short = *s_dir / "short.mkv";
    ASSERT_EQ(testmedia::makeClip(s_short, shortClip), "");
    testmedia::ClipSpec tone;
    tone.video = false;
    tone.seconds = 1.0;
    s_tone = *s_dir / "tone.mka";
    ASSERT_EQ(testmedia::makeClip(s_tone, tone), "");
    s_text = *s_dir / "notes.mkv";
    testmedia::makeTextFile(s_text);
  }
  static void TearDownTestSuite() { delete s_dir; }

  static void openShowingFirstPicture(Recorder& rec, TFFPlayer& player, const std::string& file) {
    rec.attach(player);
    ASSERT_TRUE(player.Open(file, rec.screen(), true)) << player.LastErrMsg();
    ASSERT_TRUE(rec.waitForPictures(1));
  }

  static ScratchDir* s_dir;
  static std::string s_clip, s_short, s_tone, s_text;
};
ScratchDir* PreviewPlayer::s_dir = nullptr;
std::string PreviewPlayer::s_clip, PreviewPlayer::s_short, PreviewPlayer::s_tone, PreviewPlayer::s_text;

TEST_F(PreviewPlayer, OpensPausedShowingTheFirstPictureFittedToTheArea) {
  Recorder rec;
  TFFPlayer player;
  rec.attach(player);
  auto screen = rec.screen();
  ASSERT_TRUE(player.Open(s_clip, screen, true)) << player.LastErrMsg();

  // OnFileOpen ran before Open returned, with the frame size offered as the area.
  EXPECT_EQ(rec.opens, 1);
  EXPECT_NEAR(rec.openDuration, 3000000, 100000);
  EXPECT_EQ(rec.frameWidth, 320);
  EXPECT_EQ(rec.frameHeight, 240);
  EXPECT_EQ(rec.inScreenWidth, 320);
  EXPECT_EQ(rec.inScreenHeight, 240);
  EXPECT_EQ(player.ScreenHandle(), screen);
  EXPECT_EQ(player.Duration(), rec.openDuration);

  ASSERT_TRUE(rec.waitForPictures(1));
  std::this_thread::sleep_for(300ms);
  {
    auto lock = rec.lock();
    // 4:3 in 240x145: full height, centred.
    const auto& p = *rec.lastPicture;
    EXPECT_EQ(p.AreaWidth, 240);
    EXPECT_EQ(p.AreaHeight, 145);
    EXPECT_EQ(p.Image.Height, 145);
    EXPECT_EQ(p.Image.Width, 193);
    EXPECT_EQ(p.X, (240 - 193) / 2);
    EXPECT_EQ(p.Y, 0);
    EXPECT_LT(p.PtsUs, 40000) << "the first frame";
    EXPECT_EQ(rec.pictureCount, 1) << "paused: one picture only";
    EXPECT_EQ(rec.states, std::vector<TPlayState>{engine::psPause});
  }
  EXPECT_TRUE(player.Paused());
  EXPECT_TRUE(player.FileInfoText().find("clip.mkv") != std::string::npos) << player.FileInfoText();

  const engine::TRgbImage frame = player.CurrentFrame();
  ASSERT_EQ(frame.Width, 320);
  ASSERT_EQ(frame.Height, 240);
  // A real picture, opaque: not one flat colour.
  bool varied = false;
  bool opaque = true;
  for (size_t i = 0; i < frame.Pixels.size(); i += 4) {
    varied |= frame.Pixels[i] != frame.Pixels[0] || frame.Pixels[i + 1] != frame.Pixels[1];
    opaque &= frame.Pixels[i + 3] == 255;
  }
  EXPECT_TRUE(varied);
  EXPECT_TRUE(opaque);
}

TEST_F(PreviewPlayer, PlaysReportsPositionsAndASecondPauseChangesNothing) {
  Recorder rec;
  TFFPlayer player;
  ASSERT_NO_FATAL_FAILURE(openShowingFirstPicture(rec, player, s_clip));

  player.Resume();
  ASSERT_TRUE(rec.waitFor([&] { return !rec.positions.empty() && rec.positions.back() >= 500000; }));
  player.Pause();
  player.Pause();
  player.Resume();
  player.Resume();
  player.Pause();
  {
    auto lock = rec.lock();
    EXPECT_EQ(rec.states, (std::vector<TPlayState>{engine::psPause, engine::psResume, engine::psPause,
                                                   engine::psResume, engine::psPause}));
    EXPECT_TRUE(std::is_sorted(rec.positions.begin(), rec.positions.end()));
    EXPECT_GT(rec.pictureCount, 5);
  }
  // Paused: neither pictures nor positions move.
  std::this_thread::sleep_for(150ms);
  int pictures;
  size_t reports;
  {
    auto lock = rec.lock();
    pictures = rec.pictureCount;
    reports = rec.positions.size();
  }
  std::this_thread::sleep_for(400ms);
  auto lock = rec.lock();
  EXPECT_EQ(rec.pictureCount, pictures);
  EXPECT_EQ(rec.positions.size(), reports);
}

// Both clocks: the sound device's (dummy driver) and the wall clock used when
// no device opens.
class PreviewPlayerClock : public PreviewPlayer, public ::testing::WithParamInterface<bool> {};

TEST_P(PreviewPlayerClock, PlaysToTheEndAtPlayingSpeedThenRestsAtTheStartWhenAsked) {
  Recorder rec;
  TFFPlayer player;
  player.SetAudioOutputEnabled(GetParam());
  rec.attach(player);
  const auto started = Recorder::Clock::now();
  ASSERT_TRUE(player.Open(s_short, rec.screen(), false));
  ASSERT_TRUE(rec.waitForState(engine::psEnd));
  const auto elapsed = Recorder::Clock::now() - started;
  // Not faster than the clip lasts (it is 1 s long).
  EXPECT_GE(elapsed, 850ms);
  {
    auto lock = rec.lock();
    EXPECT_EQ(rec.count(engine::psEnd), 1);
    EXPECT_GE(rec.pictureCount, 15);
    ASSERT_FALSE(rec.positions.empty());
    EXPECT_GE(rec.positions.back(), 800000);
  }
  EXPECT_EQ(player.State(), engine::psEnd);

  // What the window does on the end: back to the start, paused, first picture shown.
  player.Seek(0, engine::sfAny, false);
  player.Pause();
  ASSERT_TRUE(rec.waitFor([&] { return rec.lastPicture && rec.lastPicture->PtsUs < 40000; }));
  std::this_thread::sleep_for(300ms);
  auto lock = rec.lock();
  EXPECT_LT(rec.lastPicture->PtsUs, 40000);
  EXPECT_TRUE(player.Paused());
  EXPECT_EQ(rec.count(engine::psEnd), 1);
}

INSTANTIATE_TEST_SUITE_P(SoundDeviceOrWallClock, PreviewPlayerClock, ::testing::Bool());

TEST_F(PreviewPlayer, SeekingWhilePausedShowsThePictureThereAndStaysPaused) {
  Recorder rec;
  TFFPlayer player;
  ASSERT_NO_FATAL_FAILURE(openShowingFirstPicture(rec, player, s_clip));

  struct Case {
    int64_t target;
    int64_t lowest;  // the key frame at or before the target (one every 12 frames)
    int64_t highest;
  };
  for (const Case& c : {Case{2000000, 1500000, 2000000}, Case{500000, 0, 500000},
                        Case{100000000, 2000000, 3000000},  // past the end: limited to the length
                        Case{-5, 0, 39999}}) {
    player.Seek(c.target, engine::sfNone, true);
    auto lock = rec.lock();
    ASSERT_TRUE(rec.lastPicture);
    EXPECT_GE(rec.lastPicture->PtsUs, c.lowest) << c.target;
    EXPECT_LE(rec.lastPicture->PtsUs, c.highest) << c.target;
  }
  EXPECT_TRUE(player.Paused());
  auto lock = rec.lock();
  EXPECT_EQ(rec.count(engine::psResume) + rec.count(engine::psPlay), 0);
}

TEST_F(PreviewPlayer, SeekingWhilePlayingGoesOnFromThere) {
  Recorder rec;
  TFFPlayer player;
  rec.attach(player);
  ASSERT_TRUE(player.Open(s_clip, rec.screen(), false));
  ASSERT_TRUE(rec.waitForPictures(2));
  player.Seek(2000000, engine::sfNone, true);
  rec.clear();
  ASSERT_TRUE(rec.waitFor([&] { return rec.positions.size() >= 3; }));
  auto lock = rec.lock();
  EXPECT_GE(rec.positions.front(), 1500000);
  EXPECT_GE(rec.positions.back(), rec.positions.front());
}

TEST_F(PreviewPlayer, StopClosesTheFileOnceAndOpenReplacesWhatPlays) {
  Recorder rec;
  TFFPlayer player;
  rec.attach(player);
  ASSERT_TRUE(player.Open(s_clip, rec.screen(), false));
  ASSERT_TRUE(rec.waitForPictures(2));
  ASSERT_FALSE(player.CurrentFrame().Empty());

  // Open stops what plays without a psStop; the new file starts paused.
  ASSERT_TRUE(player.Open(s_short, rec.screen(), true));
  EXPECT_EQ(player.FileName(), s_short);
  player.Stop(true);
  player.Stop(true);
  EXPECT_FALSE(player.IsOpen());
  EXPECT_TRUE(player.CurrentFrame().Empty());
  EXPECT_EQ(player.ScreenHandle(), nullptr);
  EXPECT_EQ(player.FileInfoText(), "");
  EXPECT_EQ(rec.count(engine::psStop), 1);

  // Nothing open: the operations do nothing.
  player.Pause();
  player.Resume();
  player.Seek(1000000, engine::sfNone, true);
  player.UpdateScreenPosition();
  EXPECT_EQ(rec.states.size(), 3u);  // psPlay, psPause, psStop

  // Stop without waiting, then open again at once.
  ASSERT_TRUE(player.Open(s_clip, rec.screen(), false));
  player.Stop(false);
  ASSERT_TRUE(player.Open(s_clip, rec.screen(), true));
  EXPECT_TRUE(player.IsOpen());
}

TEST_F(PreviewPlayer, MuteIsKeptAcrossOpensAndStops) {
  TFFPlayer player;
  EXPECT_FALSE(player.Mute());
  player.SetMute(true);
  ASSERT_TRUE(player.Open(s_clip, nullptr, false));
  EXPECT_TRUE(player.Mute());
  ASSERT_TRUE(player.Open(s_short, nullptr, true));
  player.Stop(true);
  EXPECT_TRUE(player.Mute());
  player.SetMute(false);
  EXPECT_FALSE(player.Mute());
}

TEST_F(PreviewPlayer, SoundOnlyFilesShowNoPictureAndStillPlayToTheEnd) {
  Recorder rec;
  TFFPlayer player;
  rec.attach(player);
  ASSERT_TRUE(player.Open(s_tone, rec.screen(), false)) << player.LastErrMsg();
  EXPECT_EQ(rec.frameWidth, 0);
  EXPECT_EQ(rec.frameHeight, 0);
  EXPECT_NEAR(rec.openDuration, 1000000, 100000);
  ASSERT_TRUE(rec.waitForState(engine::psEnd));
  auto lock = rec.lock();
  EXPECT_EQ(rec.pictureCount, 0);
  EXPECT_FALSE(rec.positions.empty());
  EXPECT_TRUE(player.CurrentFrame().Empty());
}

TEST_F(PreviewPlayer, FilesThatCannotBeOpenedFailWithTheReason) {
  for (const std::string& name : {*s_dir / "missing.mp4", s_text, s_dir->path().string()}) {
    Recorder rec;
    TFFPlayer player;
    rec.attach(player);
    EXPECT_FALSE(player.Open(name, rec.screen(), true)) << name;
    EXPECT_NE(player.LastErrMsg(), "") << name;
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(rec.opens, 0);
    EXPECT_TRUE(rec.states.empty());
  }
}

TEST_F(PreviewPlayer, DestroyingAPlayingPlayerEndsItsThreads) {
  for (int i = 0; i < 3; ++i) {
    Recorder rec;
    auto player = std::make_unique<TFFPlayer>();
    rec.attach(*player);
    ASSERT_TRUE(player->Open(s_clip, rec.screen(), i % 2 == 0));
    rec.waitForPictures(1);
    player.reset();
  }
}

}  // namespace
}  // namespace vantoro::previewtest
