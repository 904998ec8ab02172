#pragma once
// Test media made at test time with the FFmpeg libraries: a test pattern with
// a tone, its variants, broken files, and a reader that decodes a result back.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantoro::testmedia {

struct ClipSpec {
  int width = 320;
  int height = 240;
  int fps = 25;
  double seconds = 1.0;
  bool video = true;
  bool audio = true;
  int sampleRate = 44100;
  int channels = 2;
  int keyFrameEvery = 12;              // pictures from one key frame to the next
  bool indexFirst = false;             // MP4: the index before the data, as in files made for downloads
  std::string videoEncoder = "mpeg4";  // or "libx264" (B-frames), "libx265", "msmpeg4", ...
  std::string audioEncoder{};          // empty: mp2 (PCM in .wav); or "aac", "pcm_s16le", ...
  int audioStreams = 1;                // each a tone of its own pitch
  double laterAudioSeconds = 0;        // how long the audio streams after the first last; 0: as the clip
  bool subtitles = false;              // a SubRip stream, one line every half second
  int rotation = 0;                    // degrees a player turns the picture, as a phone records it
  // Each picture shows its number (from 0) as ten black and white bars, the
  // lowest bit on the left: see pictureNumber.
  bool numberedPictures = false;
  // The tone begins only this far into the clip, silence before it.
  double toneFromSec = 0;
  // Every time in the file this much later, as in a part cut from a longer
  // recording with its times kept.
  double timeOffsetSec = 0;
  int fpsDen = 1;  // the rate is fps / fpsDen pictures a second: 30000 / 1001 for 29.97
  // Languages and titles of the audio streams, in order ("" or missing: none).
  std::vector<std::string> audioLanguages{};
  std::vector<std::string> audioTitles{};
  // With subtitles: one SubRip stream per language given ("" none); one
  // without a language when the list is empty.
  std::vector<std::string> subtitleLanguages{};
  // The file's own tags ("title", "artist", ...).
  std::vector<std::pair<std::string, std::string>> tags{};
  // Chapters "Chapter 1", "Chapter 2", ... starting at these seconds, each
  // ending where the next starts, the last at the clip's end.
  std::vector<double> chapterStartsSec{};
  // "mjpeg", "png" or "tiff": a cover picture of that kind (64x64), as music
  // files carry it; "" none.
  std::string cover{};
};

// Writes a clip (container from the extension: .mkv, .mp4, .avi, .ts, .flv,
// .h264 for a bare H.264 stream, ...); mpeg4 video and mp2 audio (PCM in
// .wav) unless other encoders are named.
// Returns empty on success, else what failed.
std::string makeClip(const std::string& path, const ClipSpec& clipSpec = {});
void makeZeroByteFile(const std::string& path);
void makeTextFile(const std::string& path);
// Copies the first `fraction` of src's bytes to dst.
void makeTruncatedCopy(const std::string& src, const std::string& dst, double fraction);
// Copies src to dst with the bytes between the two fractions of its length zeroed.
void makeDamagedCopy(const std::string& src, const std::string& dst, double from, double to);

struct MediaFacts {
  std::string error;  // not empty: the file could not be opened or decoded
  std::string format;  // demuxer name
  bool hasVideo = false;
  std::string videoCodec;
  std::string videoTag;      // the container's four characters, "" when none
  std::string videoProfile;  // "High", "Main", ... or ""
  std::string pixelFormat;
  int width = 0;
  int height = 0;
  double fps = 0;
  int sarNum = 0;
  int sarDen = 0;
  int64_t videoFrames = 0;  // decoded
  bool hasAudio = false;
  std::string audioCodec;
  int sampleRate = 0;
  int channels = 0;
  int64_t audioSamples = 0;  // decoded
  int audioStreams = 0;
  int subtitleStreams = 0;
  int rotation = 0;  // from the video stream's display matrix, degrees counter-clockwise
  double durationSec = 0;
  int decodeErrors = 0;  // packets or frames the decoders refused
};

// Opens path and decodes every frame of its first video and audio streams.
MediaFacts readBack(const std::string& path);

// A checksum of the bytes of every packet of the file's first video stream,
// in file order: equal for two files whose pictures were copied, not re-encoded.
uint64_t videoPacketChecksum(const std::string& path);

// What a plain decode of path's video, from its start, shows `atUs` after the
// start: the last picture beginning at or before then, as rows of 32-bit
// B, G, R, A pixels at the video's own size (BICUBIC, as the player converts).
struct DecodedPicture {
  std::string error;
  int64_t ptsUs = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};
DecodedPicture pictureAt(const std::string& path, int64_t atUs);
// The picture given a quarter turn, clockwise or the other way.
DecodedPicture quarterTurned(const DecodedPicture& p, bool clockwise);

// The number a picture of a clip made with numberedPictures shows; -1 when
// its bars cannot be read.
int pictureNumber(const DecodedPicture& picture);

// Where the key pictures of path's first video stream are, in microseconds
// from the file's start as pictureAt counts, in file order.
std::vector<int64_t> keyFrameTimesUs(const std::string& path);

// When the first sound louder than a quarter of full scale begins in path's
// first audio stream, in microseconds from the file's start as pictureAt
// counts; -1 when there is none.
int64_t firstSoundUs(const std::string& path);

}  // namespace vantoro::testmedia
