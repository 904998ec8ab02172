#pragma once
// TAVProbe: opens a media file once and describes it (container, duration,
// streams) without decoding it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_util.h"

namespace vantoro::engine {

enum class TStreamKind { Video, Audio, Subtitle, Data, Attachment, Unknown };

struct TStreamInfo {
  int Index = -1;
  TStreamKind Kind = TStreamKind::Unknown;
  // 1-based among the file's streams of its kind, in file order: video (covers
  // not counted), audio, subtitle, as people choose tracks by; 0 for covers,
  // data and attachments.
  int Number = 0;
  std::string CodecName;       // "h264", "aac", ...
  int64_t BitRate = 0;         // bit/s, 0 when unknown
  int64_t Duration = 0;        // microseconds, <= 0 when unknown
  // video
  int Width = 0;
  int Height = 0;
  int FrameRateNum = 0;        // 0/0 when unknown
  int FrameRateDen = 0;
  int SampleAspectNum = 0;
  int SampleAspectDen = 0;
  bool AttachedPicture = false;  // cover art, not a moving picture
  // audio
  int SampleRate = 0;
  int Channels = 0;
  // subtitle: text (SRT, ASS, WebVTT, MP4 text) rather than pictures (PGS, DVD, DVB)
  bool TextSubtitle = false;
  std::string Title = {};
  int Disposition = 0;  // AV_DISPOSITION_* bits
  bool IsDefault() const;
  bool IsForced() const;
  std::string Language;  // as the file writes it ("eng", "chi"); "" when it has none
};

struct TChapterInfo {
  int64_t Start = 0;  // microseconds from the file's start (its StartTime)
  int64_t End = 0;
  std::string Title;  // "" when it has none
};

struct TFileStreamInfo {
  std::string FormatName;      // demuxer name, "mov,mp4,m4a,3gp,3g2,mj2"
  std::string FormatLongName;
  int64_t Duration = 0;        // microseconds, <= 0 when unknown
  int64_t StartTime = 0;       // microseconds
  int64_t BitRate = 0;         // bit/s
  std::vector<TStreamInfo> Streams;
  // The file's own tags (title, artist, ...), keys as the demuxer gives them,
  // in the file's order.
  std::vector<std::pair<std::string, std::string>> Tags;
  std::vector<TChapterInfo> Chapters;  // in time order
  int VideoStreamCount() const;
  int AudioStreamCount() const;
  // The streams a conversion and the preview take (see chooseStreams); -1 when none.
  int ChosenVideo = -1;
  int ChosenAudio = -1;
  int BestVideoStream() const { return ChosenVideo; }
  int BestAudioStream() const { return ChosenAudio; }
  // The audio tracks, then the subtitle tracks, numbered as Number counts them.
  std::vector<TTrackInfo> Tracks() const;
};

class TAVProbe {
 public:
  // Opens and probes fileName; formatName forces a demuxer when not empty.
  // Only regular files are opened. On false LastErrMsg holds the reason, in
  // Chinese and without the file's name, which whoever shows it gives.
  bool LoadFile(const std::string& fileName, const std::string& formatName = {});
  void Clear();

  bool Loaded() const { return m_loaded; }
  const std::string& FileName() const { return m_fileName; }
  const TFileStreamInfo& FileStreamInfo() const { return m_info; }
  int64_t FileSize() const { return m_fileSize; }
  // A multi-line description: file, container, duration, bitrate, then one
  // line per stream with codec, size, rate, sample rate and channels, its
  // number among the tracks of its kind, language and title; then the
  // chapters and the file's tags.
  std::string FileInfoText() const;
  const std::string& LastErrMsg() const { return m_lastErrMsg; }
  TFailureKind LastErrorKind() const { return m_lastErrKind; }

  // True when this probe was loaded from fileName with formatName and the file
  // has not changed since, so its description can be reused without opening it.
  bool StillDescribes(const std::string& fileName, const std::string& formatName) const;

 private:
  std::string m_formatName;
  std::optional<FileStamp> m_stamp;
  bool m_loaded = false;
  std::string m_fileName;
  TFileStreamInfo m_info;
  int64_t m_fileSize = 0;
  std::string m_lastErrMsg;
  TFailureKind m_lastErrKind = TFailureKind::None;
};

// A frame rate for people: "25", "29.97", "23.98" (two decimals unless whole).
std::string frameRateText(int num, int den);

}  // namespace vantoro::engine
