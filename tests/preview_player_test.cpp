// The preview player against generated clips: opening paused, playing, pausing,
// seeking, the end, damaged files, stopping and muting. Sound goes to SDL's
// dummy driver, or to the silent output where no device opens.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio_output.h"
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
    testmedia::ClipSpec wav = tone;
    s_wav = *s_dir / "tone.wav";
    ASSERT_EQ(testmedia::makeClip(s_wav, wav), "");

    // Key frames 2 s apart.
    testmedia::ClipSpec sparse;
    sparse.seconds = 4.0;
    sparse.keyFrameEvery = 50;
    s_sparse = *s_dir / "sparse.mkv";
    ASSERT_EQ(testmedia::makeClip(s_sparse, sparse), "");

    // Damaged copies of a 4 s H.264 clip: cut short with its index (and so its
    // length) up front, as a partial download is; zeroed in the middle.
    testmedia::ClipSpec whole;
    whole.width = 320;
    whole.height = 180;
    whole.seconds = 4.0;
    whole.indexFirst = true;
    whole.videoEncoder = "libx264";
    const std::string wholeMp4 = *s_dir / "whole.mp4";
    const std::string wholeMkv = *s_dir / "whole.mkv";
    ASSERT_EQ(testmedia::makeClip(wholeMp4, whole), "");
    ASSERT_EQ(testmedia::makeClip(wholeMkv, whole), "");
    s_cutMp4 = *s_dir / "cut.mp4";
    testmedia::makeTruncatedCopy(wholeMp4, s_cutMp4, 0.5);
    s_cutEarlierMp4 = *s_dir / "cut-earlier.mp4";
    testmedia::makeTruncatedCopy(wholeMp4, s_cutEarlierMp4, 0.45);
    s_holedMp4 = *s_dir / "holed.mp4";
    testmedia::makeDamagedCopy(wholeMp4, s_holedMp4, 0.4, 0.6);
    s_holedMkv = *s_dir / "holed.mkv";
    testmedia::makeDamagedCopy(wholeMkv, s_holedMkv, 0.4, 0.6);
  }
  static void TearDownTestSuite() { delete s_dir; }

  static void openShowingFirstPicture(Recorder& rec, TFFPlayer& player, const std::string& file) {
    rec.attach(player);
    ASSERT_TRUE(player.Open(file, rec.screen(), true)) << player.LastErrMsg();
    ASSERT_TRUE(rec.waitForPictures(1));
  }

  static ScratchDir* s_dir;
  static std::string s_clip, s_short, s_tone, s_text, s_wav, s_sparse, s_cutMp4, s_cutEarlierMp4, s_holedMp4,
      s_holedMkv;
};
ScratchDir* PreviewPlayer::s_dir = nullptr;
std::string PreviewPlayer::s_clip, PreviewPlayer::s_short, PreviewPlayer::s_tone, PreviewPlayer::s_text,
    PreviewPlayer::s_wav, PreviewPlayer::s_sparse, PreviewPlayer::s_cutMp4, PreviewPlayer::s_cutEarlierMp4,
    PreviewPlayer::s_holedMp4, PreviewPlayer::s_holedMkv;

// A machine without sound: the device never opens.
class MissingSoundDevice : public engine::AudioOutput {
 public:
  explicit MissingSoundDevice(int& tries) : m_tries(tries) {}
  bool open() override {
    ++m_tries;
    return false;
  }
  void setPaused(bool) override {}

 private:
  int& m_tries;
};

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

// How far a picture painted into the area is from `full` shrunk to its size
// (nearest pixel): the mean difference of their colours.
double meanDiffShrunk(const engine::TRgbImage& painted, const testmedia::DecodedPicture& full) {
  int64_t sum = 0, n = 0;
  for (int y = 0; y < painted.Height; ++y)
    for (int x = 0; x < painted.Width; ++x) {
      const int fx = std::min(full.width - 1, x * full.width / painted.Width);
      const int fy = std::min(full.height - 1, y * full.height / painted.Height);
      for (int k = 0; k < 3; ++k) {
        sum += std::abs(int(painted.Row(y)[x * 4 + k]) - int(full.bgra[(size_t(fy) * full.width + fx) * 4 + k]));
        ++n;
      }
    }
  return double(sum) / std::max<int64_t>(1, n);
}

// A phone's portrait video: stored 320x240 and turned a quarter by its display
// matrix, it is shown, reported, and taken as a snapshot upright, as players show it.
TEST_F(PreviewPlayer, APortraitVideoIsShownUpright) {
  testmedia::ClipSpec clipSpec;
  clipSpec.videoEncoder = "libx264";
  clipSpec.audio = false;
  clipSpec.rotation = 90;
  const std::string file = *s_dir / "portrait.mp4";
  ASSERT_EQ(testmedia::makeClip(file, clipSpec), "");
  const testmedia::MediaFacts facts = testmedia::readBack(file);
  ASSERT_EQ(std::abs(facts.rotation), 90);
  const bool clockwise = facts.rotation < 0;  // counter-clockwise degrees, as players read them

  Recorder rec;
  TFFPlayer player;
  rec.attach(player, 240, 240);
  ASSERT_TRUE(player.Open(file, rec.screen(), true)) << player.LastErrMsg();
  EXPECT_EQ(rec.frameWidth, 240);
  EXPECT_EQ(rec.frameHeight, 320);
  EXPECT_EQ(rec.inScreenWidth, 240);
  EXPECT_EQ(rec.inScreenHeight, 320);
  ASSERT_TRUE(rec.waitForPictures(1));

  engine::TPicturePtr painted;
  {
    auto lock = rec.lock();
    painted = rec.lastPicture;
  }
  // 3:4 in 240x240: full height, centred.
  EXPECT_EQ(painted->Image.Width, 180);
  EXPECT_EQ(painted->Image.Height, 240);
  EXPECT_EQ(painted->X, 30);
  EXPECT_EQ(painted->Y, 0);

  // The snapshot's picture is the decoder's, turned.
  const testmedia::DecodedPicture stored = testmedia::pictureAt(file, painted->PtsUs);
  ASSERT_EQ(stored.error, "");
  const testmedia::DecodedPicture upright = testmedia::quarterTurned(stored, clockwise);
  const engine::TRgbImage frame = player.CurrentFrame();
  ASSERT_EQ(frame.Width, 240);
  ASSERT_EQ(frame.Height, 320);
  EXPECT_TRUE(frame.Pixels == upright.bgra) << "not the stored picture turned upright";
  // And so is the picture painted.
  EXPECT_LT(meanDiffShrunk(painted->Image, upright), 8.0);
  EXPECT_GT(meanDiffShrunk(painted->Image, testmedia::quarterTurned(stored, !clockwise)), 20.0);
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

// Both clocks: the sound device's (dummy driver) and the silent output's, used
// when no device opens.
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

INSTANTIATE_TEST_SUITE_P(SoundDeviceOrSilentOutput, PreviewPlayerClock, ::testing::Bool());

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

// Key frames 2 s apart: the picture shown is the one a plain decode shows at
// the target, not the key frame before it.
TEST_F(PreviewPlayer, SeekingShowsThePictureAtTheTargetItself) {
  Recorder rec;
  TFFPlayer player;
  ASSERT_NO_FATAL_FAILURE(openShowingFirstPicture(rec, player, s_sparse));
  for (int64_t target : {1500000, 3300000, 700000, 2000000, 3990000, 1999999}) {
    player.Seek(target, engine::sfNone, true);
    const testmedia::DecodedPicture expected = testmedia::pictureAt(s_sparse, target);
    ASSERT_EQ(expected.error, "");
    {
      auto lock = rec.lock();
      ASSERT_TRUE(rec.lastPicture);
      EXPECT_EQ(rec.lastPicture->PtsUs, expected.ptsUs) << target;
    }
    const engine::TRgbImage shown = player.CurrentFrame();
    ASSERT_EQ(shown.Width, expected.width);
    ASSERT_EQ(shown.Height, expected.height);
    EXPECT_TRUE(shown.Pixels == expected.bgra) << "not the decoder's picture at " << target;
  }
  EXPECT_TRUE(player.Paused());
}

// Key frames 2 s apart: playing goes on from the target, never from the key
// frame before it.
TEST_F(PreviewPlayer, SeekingWhilePlayingGoesOnFromThere) {
  Recorder rec;
  TFFPlayer player;
  rec.attach(player);
  ASSERT_TRUE(player.Open(s_sparse, rec.screen(), false));
  ASSERT_TRUE(rec.waitForPictures(2));
  rec.clear();
  player.Seek(3300000, engine::sfNone, true);
  ASSERT_TRUE(rec.waitFor([&] { return !rec.picturePts.empty() && rec.picturePts.back() >= 3400000; }));
  auto lock = rec.lock();
  ASSERT_FALSE(rec.positions.empty());
  EXPECT_GE(rec.positions.back(), 3260000);
  EXPECT_TRUE(std::is_sorted(
      std::find_if(rec.positions.begin(), rec.positions.end(), [](int64_t pts) { return pts >= 3260000; }),
      rec.positions.end()));
  // Nothing from the key frame at 2 s up to the target is shown or reported.
  for (int64_t pts : rec.picturePts) EXPECT_FALSE(pts >= 2000000 && pts < 3260000) << pts;
  for (int64_t pts : rec.positions) EXPECT_FALSE(pts >= 2000000 && pts < 3260000) << pts;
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

// Without a sound device the sound goes to a silent output at the same pace:
// a file with sound only plays at its own speed, never past its end, and ends.
TEST_F(PreviewPlayer, WithoutASoundDeviceSoundOnlyFilesStillPlayToTheirEnd) {
  enum class Sound { DeviceMissing, TurnedOff };
  for (Sound sound : {Sound::DeviceMissing, Sound::TurnedOff}) {
    for (const std::string& file : {s_wav, s_tone}) {
      SCOPED_TRACE(file + (sound == Sound::DeviceMissing ? " without a device" : " with the sound off"));
      Recorder rec;
      TFFPlayer player;
      int tries = 0;
      if (sound == Sound::DeviceMissing)
        player.SetAudioDeviceFactory([&tries] { return std::make_shared<MissingSoundDevice>(tries); });
      else
        player.SetAudioOutputEnabled(false);
      rec.attach(player);
      const auto started = Recorder::Clock::now();
      ASSERT_TRUE(player.Open(file, rec.screen(), false)) << player.LastErrMsg();
      ASSERT_TRUE(rec.waitForState(engine::psEnd));
      EXPECT_GE(Recorder::Clock::now() - started, 850ms);  // not faster than the 1 s it lasts
      {
        auto lock = rec.lock();
        EXPECT_EQ(tries, sound == Sound::DeviceMissing ? 1 : 0);
        EXPECT_EQ(rec.count(engine::psEnd), 1);
        ASSERT_FALSE(rec.positions.empty());
        EXPECT_GE(rec.positions.back(), 800000);
        EXPECT_LE(*std::max_element(rec.positions.begin(), rec.positions.end()), rec.openDuration + 60000);
      }
      // What the window does on the end: back to the start, paused, and it stays.
      player.Seek(0, engine::sfAny, true);
      player.Pause();
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(player.Paused());
      auto lock = rec.lock();
      EXPECT_EQ(rec.count(engine::psEnd), 1);
      EXPECT_LT(rec.positions.back(), 100000);
    }
  }
}

// Damaged files play what can be read, then end, whatever length the header
// promised; a demuxer failing on the same spot again and again does not hold
// the end back.
TEST_F(PreviewPlayer, DamagedFilesPlayWhatCanBeReadThenEnd) {
  struct Case {
    std::string file;
    int64_t lastFromUs;  // where the last position lies
    int64_t lastToUs;
  };
  for (const Case& c : {Case{s_cutMp4, 1000000, 2600000}, Case{s_cutEarlierMp4, 1000000, 2400000},
                        Case{s_holedMp4, 3500000, 4100000}, Case{s_holedMkv, 3500000, 4100000}}) {
    SCOPED_TRACE(c.file);
    Recorder rec;
    TFFPlayer player;
    rec.attach(player);
    ASSERT_TRUE(player.Open(c.file, rec.screen(), false)) << player.LastErrMsg();
    EXPECT_NEAR(rec.openDuration, 4000000, 100000);
    ASSERT_TRUE(rec.waitForState(engine::psEnd, 20000ms));
    {
      auto lock = rec.lock();
      EXPECT_EQ(rec.count(engine::psEnd), 1);
      ASSERT_FALSE(rec.positions.empty());
      EXPECT_GE(rec.positions.back(), c.lastFromUs);
      EXPECT_LE(rec.positions.back(), c.lastToUs);
    }
    player.Seek(0, engine::sfAny, false);
    player.Pause();
    ASSERT_TRUE(rec.waitFor([&] { return rec.lastPicture && rec.lastPicture->PtsUs < 40000; }));
    EXPECT_TRUE(player.Paused());
  }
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
