// The completion sound: played on a thread of its own, it returns at once and
// ends by itself, whatever the file and whether or not there is a sound device.
// SDL's dummy driver plays nowhere: no test makes a sound.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_test_util.h"
#include "media_fixtures.h"
#include "audio_output.h"
#include "wave_sound.h"

namespace vantoro::engine {
namespace {

TEST(WaveSound, ReturnsAtOnceAndEndsWhateverTheFileAndTheDevice) {
  enginetest::ScratchDir dir;
  const std::string wave = dir / "ring.wav";
  testmedia::ClipSpec tone;
  tone.video = false;
  tone.seconds = 0.3;
  tone.channels = 1;
  tone.sampleRate = 22050;
  ASSERT_EQ(testmedia::makeClip(wave, tone), "");
  const std::string text = dir / "notes.wav";
  std::ofstream(text) << "no sound in here";
  const std::string cut = dir / "cut.wav";
  testmedia::makeTruncatedCopy(wave, cut, 0.02);

  struct Case {
    const char* what;
    const char* driver;  // SDL_AUDIODRIVER
    std::string file;
    bool started;
  };
  const Case cases[] = {
      {"a sound", "dummy", wave, true},
      {"no such file", "dummy", dir / "none.wav", false},
      {"a folder", "dummy", dir.path().string(), false},
      {"no WAVE sound", "dummy", text, true},
      {"a WAVE file cut short", "dummy", cut, true},
      {"no sound device", "none", wave, true},  // no driver of that name: SDL's sound does not start
  };
  for (const Case& c : cases) {
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    WaveSound sound;
    EXPECT_EQ(sound.play(c.file), c.started) << c.what;
    sound.wait();
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(WaveSound, PlayDoesNotWaitForTheSoundAndTheEndCutsItShort) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  enginetest::ScratchDir dir;
  const std::string wave = dir / "long.wav";
  testmedia::ClipSpec tone;
  tone.video = false;
  tone.seconds = 20;
  ASSERT_EQ(testmedia::makeClip(wave, tone), "");
  // Far less than the twenty seconds the sounds last, with room for a slow machine.
  const auto before = std::chrono::steady_clock::now();
  {
    WaveSound sound;
    ASSERT_TRUE(sound.play(wave));
    ASSERT_TRUE(sound.play(wave));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

TEST(WaveSound, AMachineWithoutASoundCardWritesNothingOnTheTerminal) {
  // The completion sound and the preview player. ALSA's library tells of every card it does not find on the standard error
  // stream. Only checked where there is no card, so that nothing is heard.
  if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound cards";
  enginetest::ScratchDir dir;
  const std::string wave = dir / "ring.wav";
  testmedia::ClipSpec tone;
  tone.video = false;
  tone.seconds = 0.2;
  ASSERT_EQ(testmedia::makeClip(wave, tone), "");
  const std::string errors = dir / "stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  {
    WaveSound sound;
    EXPECT_TRUE(sound.play(wave));
    sound.wait();
  }
  {
    // The preview player's sound device, opened and closed the same way.
    SdlAudioOutput player;
    player.open();
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::stringstream written;
  written << std::ifstream(errors).rdbuf();
  EXPECT_EQ(written.str(), "");
}

}  // namespace
}  // namespace vantoro::engine
