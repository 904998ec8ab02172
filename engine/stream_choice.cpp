/*
 * Decides which streams of an opened file are used, working only on stream indices. chooseStreams
 * makes one pass and keeps the largest decodable picture and the widest decodable sound. The track
 * functions number audio or subtitle streams in file order, leaving out cover pictures, so track n
 * is element n - 1. They then apply the parsed track list and the task's options. Any error comes
 * back in TrackPick, in text meant for the user.
 */
#include "stream_choice.h"

#include <algorithm>
#include <cstdint>

#include "track_choice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vantoro::engine {

// Both maxima start at 0, so a picture with no size or a sound with no channels is never chosen.
// Comparisons are strict, so of a 1920x1080 and a later 1920x1080 stream the first stays.
StreamChoice chooseStreams(const AVFormatContext& format) {
  StreamChoice choice;
  int64_t mostPixels = 0;
  int mostChannels = 0;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* st = format.streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      const int64_t pixels = int64_t(par->width) * par->height;
      // Size is compared first, but the maximum only rises for a stream that has a decoder. A
      // larger stream that cannot be decoded therefore does not hide a smaller one that can.
      if (pixels > mostPixels && avcodec_find_decoder(par->codec_id)) {
        mostPixels = pixels;
        choice.video = static_cast<int>(i);
      }
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (par->ch_layout.nb_channels > mostChannels && par->sample_rate > 0 && avcodec_find_decoder(par->codec_id)) {
        mostChannels = par->ch_layout.nb_channels;
        choice.audio = static_cast<int>(i);
      }
    }
  }
  return choice;
}

namespace {

std::vector<int> streamsOfKind(const AVFormatContext& format, AVMediaType type) {
  std::vector<int> streams;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* st = format.streams[i];
    // Cover pictures are skipped here too, so they never take a track number.
    if (st->codecpar->codec_type == type && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      streams.push_back(static_cast<int>(i));
  }
  return streams;
}

// A sound counts as usable only with channels, a sample rate and a decoder. It is used to filter
// audio tracks only.
bool decodable(const AVStream* st) {
  const AVCodecParameters* par = st->codecpar;
  return par->ch_layout.nb_channels > 0 && par->sample_rate > 0 && avcodec_find_decoder(par->codec_id);
}

std::string language(const AVStream* st) {
  // An empty string when the stream has no language tag; sameLanguage decides whether that
  // matches.
  const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0);
  return e ? e->value : "";
}

// The listed tracks' streams, or why one of them is not there.
TrackPick listed(const std::vector<int>& tracks, const std::vector<int>& numbers, const char* kind) {
  TrackPick pick;
  for (const int n : numbers) {
    // Numbers are 1-based. The first one out of range stops the loop and empties streams, so a
    // pick with an error never carries a partial list. With 2 tracks, the list 1,3 fails on 3. A
    // repeated number adds its stream again.
    if (n < 1 || n > static_cast<int>(tracks.size())) {
      pick.error = std::string("文件中没有第 ") + std::to_string(n) + " 条" + kind + "（文件共有 " +
                   std::to_string(tracks.size()) + " 条" + kind + "）";
      pick.streams.clear();
      return pick;
    }
    pick.streams.push_back(tracks[n - 1]);
  }
  return pick;
}

}  // namespace

std::vector<int> audioTrackStreams(const AVFormatContext& format) { return streamsOfKind(format, AVMEDIA_TYPE_AUDIO); }

std::vector<int> subtitleTrackStreams(const AVFormatContext& format) {
  return streamsOfKind(format, AVMEDIA_TYPE_SUBTITLE);
}

// Languages form the outer loop, so language order beats file order. With "chi;eng" and an eng
// stream before a chi stream, the chi stream is returned.
int firstInLanguages(const AVFormatContext& format, const std::vector<int>& streams, const std::string& languages) {
  for (const std::string& wanted : languageList(languages))
    for (const int i : streams)
      if (sameLanguage(language(format.streams[i]), wanted)) return i;
  return -1;
}

TrackPick chooseAudioTracks(const AVFormatContext& format, const TOutputOptions& options, int usual) {
  const std::vector<int> tracks = audioTrackStreams(format);
  const std::optional<TrackList> list = parseTrackList(options.AudioTracks);
  // A list that cannot be parsed gives an error and no streams.
  if (!list) return {{}, "音轨的选择“" + options.AudioTracks + "”无法识别"};
  if (list->mode == TrackList::Listed) {
    TrackPick pick = listed(tracks, list->numbers, "音轨");
    for (const int i : pick.streams)
      if (pick.error.empty() && !decodable(format.streams[i]))
        pick.error = "音轨 " + std::to_string(std::find(tracks.begin(), tracks.end(), i) - tracks.begin() + 1) +
                     " 无法解码（" + avcodec_get_name(format.streams[i]->codecpar->codec_id) + "）";
    if (!pick.error.empty()) pick.streams.clear();
    return pick;
  }
  TrackPick pick;
  // "none" keeps no audio, and this is not an error.
  if (list && list->mode == TrackList::None) return pick;
  // KeepAllAudio only acts here. Listed and "none" have already returned, and undecodable tracks
  // are dropped without an error.
  if ((list && list->mode == TrackList::All) || options.KeepAllAudio) {
    for (const int i : tracks)
      if (decodable(format.streams[i])) pick.streams.push_back(i);
    return pick;
  }
  std::vector<int> usable;
  for (const int i : tracks)
    if (decodable(format.streams[i])) usable.push_back(i);
  // The default rule: the first usable track in a preferred language, else usual. A usual of -1
  // leaves the pick empty.
  const int preferred = firstInLanguages(format, usable, options.PreferredAudioLanguages);
  if (preferred >= 0) pick.streams.push_back(preferred);
  else if (usual >= 0) pick.streams.push_back(usual);
  return pick;
}

TrackPick chooseSubtitleTracks(const AVFormatContext& format, const TOutputOptions& options) {
  const std::vector<int> tracks = subtitleTrackStreams(format);
  const std::optional<TrackList> list = parseTrackList(options.SubtitleTracks);
  if (!list) return {{}, "字幕的选择“" + options.SubtitleTracks + "”无法识别"};
  TrackPick pick;
  // "all", or any mode other than Listed and "none", keeps every subtitle track in file order.
  if (list && list->mode == TrackList::Listed) pick = listed(tracks, list->numbers, "字幕");
  else if (!list || list->mode != TrackList::None) pick.streams = tracks;
  // DisableSubtitle empties even a listed pick but leaves its error text as it is.
  if (options.DisableSubtitle) pick.streams.clear();
  // BurnSubtitle is a 1-based track number. Out of range, including 0, nothing is removed.
  if (options.BurnSubtitle > 0 && options.BurnSubtitle <= static_cast<int>(tracks.size()))
    std::erase(pick.streams, tracks[options.BurnSubtitle - 1]);
  return pick;
}

}  // namespace vantoro::engine
