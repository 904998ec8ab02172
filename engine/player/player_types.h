#pragma once
// Value types the preview player hands to its users: play states, seek flags,
// RGB pictures and the video screen the pictures are painted into.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vantoro::engine {

// The play states reported through OnState, in the order their log names are
// listed ("Play", "Pause", "Resume", "Step", "Stop", "End").
enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// Seek flags, with the values of FFmpeg's AVSEEK_FLAG_*. The player always goes
// to the key frame at or before the target and decodes on to the target, so the
// picture shown and the sound heard start at the position asked; the flags are
// accepted for callers that pass them on.
enum TSeekFlag : int { sfNone = 0, sfBackward = 1, sfByte = 2, sfAny = 4, sfFrame = 8 };

// A 32-bit picture: 4 bytes per pixel in memory order B, G, R, 255 (a Windows
// DIB row, QImage::Format_RGB32 on little-endian machines), rows top to bottom.
struct TRgbImage {
  int Width = 0;
  int Height = 0;
  int Stride = 0;  // bytes per row, Width * 4
  std::vector<uint8_t> Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  const uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Stride; }
  uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Stride; }
  static TRgbImage Make(int width, int height);
};

// One picture for the video area: Image is already scaled, keeping the video's
// aspect, to fit an area of AreaWidth x AreaHeight, and goes at (X, Y) in it;
// the rest of the area is the window's dark background.
struct TVideoPicture {
  TRgbImage Image;
  int X = 0;
  int Y = 0;
  int AreaWidth = 0;
  int AreaHeight = 0;
  int64_t PtsUs = 0;  // position of the picture from the start of the file
};

using TPicturePtr = std::shared_ptr<const TVideoPicture>;

// What the player draws into: the window layer's sink. Paint may be called on any
// thread (the player's presenter thread, or the thread releasing an earlier
// picture, from within that release); it must only hand the picture to the UI
// thread. At most two pictures
// are held outside the player at a time; while both are held the newest waiting
// picture replaces any older one, so a slow window sees fresh pictures, never a
// backlog.
struct TVideoScreen {
  std::function<void(TPicturePtr picture)> Paint;
};

using TScreenHandle = std::shared_ptr<TVideoScreen>;

// Counters of the file now open, for benchmarks and diagnostics.
struct TPlaybackStats {
  int64_t PicturesShown = 0;
  int64_t PicturesDropped = 0;  // late pictures skipped to keep up with the clock
  int64_t AudioUnderruns = 0;   // sound callbacks that ran dry while playing
};

}  // namespace vantoro::engine
