#pragma once
// Which streams of a file are converted, previewed and described as chosen:
// one rule for the probe, the conversion and the player.

struct AVFormatContext;

namespace vantoro::engine {

struct StreamChoice {
  int video = -1;  // stream index; -1 when the file has none that can be decoded
  int audio = -1;
};

// The moving picture with the most pixels and the sound with the most
// channels (first of equals), each only when a decoder for it exists; cover
// pictures, subtitles and data streams are never chosen.
StreamChoice chooseStreams(const AVFormatContext& format);

}  // namespace vantoro::engine
