#pragma once
// Which streams of a file are converted, previewed and described as chosen:
// one rule for the probe, the conversion and the player.

#include <string>
#include <vector>

#include "records.h"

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

// The streams of the file's audio or subtitle tracks, in file order: track
// number n is element n - 1. Cover pictures are never tracks.
std::vector<int> audioTrackStreams(const AVFormatContext& format);
std::vector<int> subtitleTrackStreams(const AVFormatContext& format);

struct TrackPick {
  std::vector<int> streams;  // stream indices, in the order kept
  std::string error;         // not empty: a track asked for is not in the file (in Chinese)
};

// The audio tracks a task keeps, as TOutputOptions::AudioTracks,
// KeepAllAudio and PreferredAudioLanguages say; `usual` is chooseStreams'
// sound. Tracks without a decoder are left out of "all" and the rule.
TrackPick chooseAudioTracks(const AVFormatContext& format, const TOutputOptions& options, int usual);

// The subtitle tracks a task keeps, in file order or as listed: every one,
// none (SubtitleTracks "none" or DisableSubtitle) or those listed, never the
// one burnt into the picture.
TrackPick chooseSubtitleTracks(const AVFormatContext& format, const TOutputOptions& options);

// The first of the streams in the first of the languages ("chi;eng") that
// one of them has; -1 when none has any.
int firstInLanguages(const AVFormatContext& format, const std::vector<int>& streams, const std::string& languages);

}  // namespace vantoro::engine
