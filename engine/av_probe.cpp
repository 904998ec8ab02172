/*
 * Probes a media file through FFmpeg and keeps a plain description of it. LoadFile checks for a
 * readable, non-empty regular file, opens it, reads its streams and copies container, stream, tag
 * and chapter facts into a TFileStreamInfo, numbering video, audio and subtitle streams from 1 per
 * kind. The result is kept only on success, together with the file's stamp, so StillDescribes can
 * tell whether a later request can reuse it. FileInfoText renders the kept description as Chinese
 * lines, and Tracks lists the numbered audio and subtitle tracks.
 */
#include "av_probe.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "ff_logger.h"
#include "ff_ptr.h"
#include "file_util.h"
#include "stream_choice.h"
#include "track_choice.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace vantoro::engine {
namespace {

TStreamKind kindOf(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return TStreamKind::Video;
    case AVMEDIA_TYPE_AUDIO: return TStreamKind::Audio;
    case AVMEDIA_TYPE_SUBTITLE: return TStreamKind::Subtitle;
    case AVMEDIA_TYPE_DATA: return TStreamKind::Data;
    case AVMEDIA_TYPE_ATTACHMENT: return TStreamKind::Attachment;
    default: return TStreamKind::Unknown;
  }
}

const char* kindText(TStreamKind kind) {
  switch (kind) {
    case TStreamKind::Video: return "视频";
    case TStreamKind::Audio: return "音频";
    case TStreamKind::Subtitle: return "字幕";
    case TStreamKind::Data: return "数据";
    case TStreamKind::Attachment: return "附件";
    default: return "未知";
  }
}

std::string clockText(int64_t us) {
  // Negative times show as zero, and the value is truncated to whole milliseconds: 3723456789 us
  // is 3723456 ms, shown as "01:02:03.456".
  const int64_t totalMs = std::max<int64_t>(us, 0) / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64,
                totalMs / 3600000, totalMs / 60000 % 60, totalMs / 1000 % 60, totalMs % 1000);
  return buf;
}

std::string durationText(int64_t us) { return us <= 0 ? "未知" : clockText(us); }

std::string dictValue(const AVDictionary* dict, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
  return e && e->value ? e->value : "";
}

// A tag or title on one line of the description: lyrics and comments can
// have several.
std::string oneLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A "\r\n" pair counts as one break, so "a\r\nb" becomes "a / b", not "a /  / b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else {
      out += text[i];
    }
  }
  return out;
}

// "英语（eng）"; "语言 xho" for a code without a Chinese name here;
// "语言未知（und）" for the codes saying it is not known.
std::string languageText(const std::string& code) {
  const std::string normal = normalLanguage(code);
  // Codes that normalLanguage rejects, such as "und" or an unknown two-letter code, are quoted as
  // written.
  if (normal.empty()) return "语言未知（" + code + "）";
  const std::string name = languageName(code);
  // languageName returns the normalised code when the table has no Chinese name for it, so
  // equality means a three-letter code outside the table: "xho" gives "语言 xho".
  return name == normal ? "语言 " + code : name + "（" + code + "）";
}

const char* trackWord(TStreamKind kind) {
  switch (kind) {
    case TStreamKind::Video:
      return "视频";
    case TStreamKind::Audio:
      return "音轨";
    case TStreamKind::Subtitle:
      return "字幕";
    default:
      return "";
  }
}

// Demuxers that accept almost any bytes (plain text shown as ANSI art) are not
// media files for a converter.
bool isTextLikeFormat(const char* name) {
  const std::string n = name ? name : "";
  return n == "tty" || n == "srt" || n == "ass" || n == "webvtt" || n == "subviewer" ||
         n == "microdvd" || n == "jacosub" || n == "sami" || n == "realtext" ||
         n == "subviewer1" || n == "vplayer" || n == "pjs" || n == "mpl2" || n == "stl" ||
         n == "lrc" || n == "scc" || n == "mcc" || n == "aqtitle";
}

}  // namespace

bool TStreamInfo::IsDefault() const { return (Disposition & AV_DISPOSITION_DEFAULT) != 0; }
bool TStreamInfo::IsForced() const { return (Disposition & AV_DISPOSITION_FORCED) != 0; }

std::vector<TTrackInfo> TFileStreamInfo::Tracks() const {
  std::vector<TTrackInfo> tracks;
  for (const TStreamKind kind : {TStreamKind::Audio, TStreamKind::Subtitle}) {
    for (const TStreamInfo& s : Streams) {
      // All audio tracks come before all subtitle tracks, each kind in file order; a stream with
      // Number 0 is left out.
      if (s.Kind != kind || s.Number <= 0) continue;
      TTrackInfo t;
      t.TrackKind = kind == TStreamKind::Audio ? TTrackInfo::Audio : TTrackInfo::Subtitle;
      t.Number = s.Number;
      t.StreamIndex = s.Index;
      t.Language = s.Language;
      t.Title = s.Title;
      t.CodecName = s.CodecName;
      t.Channels = s.Channels;
      t.Text = s.TextSubtitle;
      t.Default = s.IsDefault();
      t.Forced = s.IsForced();
      tracks.push_back(std::move(t));
    }
  }
  return tracks;
}

int TFileStreamInfo::VideoStreamCount() const {
  int n = 0;
  // Cover art is a video stream but is not counted, so an audio file with a cover still has no
  // video streams.
  for (const auto& s : Streams) n += s.Kind == TStreamKind::Video && !s.AttachedPicture;
  return n;
}

int TFileStreamInfo::AudioStreamCount() const {
  int n = 0;
  for (const auto& s : Streams) n += s.Kind == TStreamKind::Audio;
  return n;
}

bool TAVProbe::StillDescribes(const std::string& fileName, const std::string& formatName) const {
  // A format name given differently, even empty versus found by probing, counts as a different
  // request. With no stamp taken at load, or a stamp that can no longer be read or differs, the
  // description counts as stale.
  if (!m_loaded || !m_stamp || fileName != m_fileName || formatName != m_formatName) return false;
  const std::optional<FileStamp> now = fileStamp(fileName);
  return now && *now == *m_stamp;
}

void TAVProbe::Clear() {
  m_loaded = false;
  m_formatName.clear();
  m_stamp.reset();
  m_fileName.clear();
  m_info = {};
  m_fileSize = 0;
}

bool TAVProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
  installLogSink();
  // Clearing first means any refusal below leaves m_loaded false, and so StillDescribes false,
  // even though the name, format and stamp of the attempt are recorded.
  Clear();
  m_lastErrMsg.clear();
  m_lastErrKind = TFailureKind::None;
  m_fileName = fileName;
  m_formatName = formatName;
  // The stamp is taken before the file is read, so StillDescribes compares against the file as it
  // was before probing began.
  m_stamp = fileStamp(fileName);
  int64_t size = 0;
  // Whoever shows the reason names the file.
  const auto refuse = [this](TFailureKind kind, const std::string& why) {
    m_lastErrKind = kind;
    m_lastErrMsg = why;
    return false;
  };
  TFailureKind kind = TFailureKind::None;
  if (std::string why = checkReadableRegularFile(fileName, &size, &kind); !why.empty()) return refuse(kind, why);
  if (size == 0) return refuse(TFailureKind::EmptyFile, "文件是空的");
  const AVInputFormat* forced = nullptr;
  if (!formatName.empty()) {
    forced = av_find_input_format(formatName.c_str());
    // A format name FFmpeg does not know is refused before opening instead of falling back to
    // probing.
    if (!forced) return refuse(TFailureKind::NotMedia, "没有名为“" + formatName + "”的输入格式");
  }
  AVFormatContext* raw = nullptr;
  int ret = avformat_open_input(&raw, fileUrl(fileName).c_str(), forced, nullptr);
  if (ret < 0) return refuse(openFailureKind(ret), openFailureText(ret));
  ff::InputContextPtr ctx(raw);
  // Formats listed by isTextLikeFormat are refused even when opening worked, with the same words
  // as invalid data.
  if (isTextLikeFormat(ctx->iformat->name)) return refuse(TFailureKind::NotMedia, openFailureText(AVERROR_INVALIDDATA));
  ret = avformat_find_stream_info(ctx.get(), nullptr);
  if (ret < 0) {
    // A failure while reading stream info is handed to ioFailureKind with Damaged as the default
    // kind.
    return refuse(ioFailureKind(ctx->pb, ret, TFailureKind::Damaged), "无法读出文件中的流（" + errorText(ret) + "）");
  }

  TFileStreamInfo info;
  info.FormatName = ctx->iformat->name ? ctx->iformat->name : "";
  info.FormatLongName = ctx->iformat->long_name ? ctx->iformat->long_name : "";
  // Unknown times become 0. Duration 0 then reads as unknown in durationText, and StartTime 0
  // leaves chapter times unshifted.
  info.Duration = ctx->duration == AV_NOPTS_VALUE ? 0 : ctx->duration;
  info.StartTime = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
  info.BitRate = ctx->bit_rate;
  int videoCount = 0, audioCount = 0, subtitleCount = 0;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    const AVCodecParameters* par = st->codecpar;
    TStreamInfo s;
    s.Index = static_cast<int>(i);
    s.Kind = kindOf(par->codec_type);
    s.CodecName = avcodec_get_name(par->codec_id);
    s.BitRate = par->bit_rate;
    // Rescales from the stream's time base to microseconds: with a 1/90000 time base, 900000 ticks
    // become 10000000 us.
    if (st->duration != AV_NOPTS_VALUE && st->time_base.den > 0)
      s.Duration = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    if (s.Kind == TStreamKind::Video) {
      s.Width = par->width;
      s.Height = par->height;
      const AVRational rate = av_guess_frame_rate(ctx.get(), const_cast<AVStream*>(st), nullptr);
      s.FrameRateNum = rate.num;
      s.FrameRateDen = rate.den;
      s.SampleAspectNum = par->sample_aspect_ratio.num;
      s.SampleAspectDen = par->sample_aspect_ratio.den;
      s.AttachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
      // Attached pictures keep Number 0, so a cover followed by a film stream gives the film
      // number 1.
      if (!s.AttachedPicture) s.Number = ++videoCount;
    } else if (s.Kind == TStreamKind::Audio) {
      s.SampleRate = par->sample_rate;
      s.Channels = par->ch_layout.nb_channels;
      s.Number = ++audioCount;
    } else if (s.Kind == TStreamKind::Subtitle) {
      s.Number = ++subtitleCount;
      const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
      // Text subtitles are told apart by the codec descriptor's text property; a codec with no
      // descriptor counts as a picture subtitle.
      s.TextSubtitle = desc && (desc->props & AV_CODEC_PROP_TEXT_SUB) != 0;
    }
    s.Language = dictValue(st->metadata, "language");
    s.Title = dictValue(st->metadata, "title");
    s.Disposition = st->disposition;
    info.Streams.push_back(std::move(s));
  }
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks all the container's
  // tags in order.
  for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX));)
    info.Tags.emplace_back(e->key, e->value ? e->value : "");
  for (unsigned i = 0; i < ctx->nb_chapters; ++i) {
    const AVChapter* ch = ctx->chapters[i];
    if (ch->time_base.num <= 0 || ch->time_base.den <= 0) continue;
    TChapterInfo c;
    // Chapter times are made relative to the file's start and clamped: a chapter at 1.0 s in a
    // file starting at 1.4 s starts at 0. An end before the start is raised to the start, and a
    // missing end equals the start.
    c.Start = std::max<int64_t>(av_rescale_q(ch->start, ch->time_base, AV_TIME_BASE_Q) - info.StartTime, 0);
    c.End = ch->end == AV_NOPTS_VALUE
                ? c.Start
                : std::max<int64_t>(av_rescale_q(ch->end, ch->time_base, AV_TIME_BASE_Q) - info.StartTime, c.Start);
    c.Title = dictValue(ch->metadata, "title");
    info.Chapters.push_back(std::move(c));
  }
  // stable_sort keeps chapters with equal starts in file order, so the numbers FileInfoText prints
  // follow time.
  std::stable_sort(info.Chapters.begin(), info.Chapters.end(),
                   [](const TChapterInfo& a, const TChapterInfo& b) { return a.Start < b.Start; });
  const StreamChoice chosen = chooseStreams(*ctx);
  info.ChosenVideo = chosen.video;
  info.ChosenAudio = chosen.audio;
  // The check runs after all facts are gathered. A file holding only subtitles, data or cover art
  // is refused as NotMedia, and nothing is kept.
  if (info.VideoStreamCount() == 0 && info.AudioStreamCount() == 0)
    return refuse(TFailureKind::NotMedia, "文件中没有音频或视频流");
  m_info = std::move(info);
  m_fileSize = size;
  m_loaded = true;
  return true;
}

std::string frameRateText(int num, int den) {
  if (num <= 0 || den <= 0) return {};
  char buf[64];
  // Whole rates print bare and others with two decimals: 25/1 gives "25", 30000/1001 gives
  // "29.97".
  if (num % den == 0) std::snprintf(buf, sizeof buf, "%d", num / den);
  else std::snprintf(buf, sizeof buf, "%.2f", double(num) / den);
  return buf;
}

std::string TAVProbe::FileInfoText() const {
  if (!m_loaded) return {};
  std::string text;
  char buf[512];
  text += "文件：" + m_fileName + "\n";
  std::snprintf(buf, sizeof buf, "容器：%s（%s）\n", m_info.FormatName.c_str(), m_info.FormatLongName.c_str());
  text += buf;
  std::snprintf(buf, sizeof buf, "时长：%s，大小：%" PRId64 " 字节，码率：%" PRId64 " kb/s\n",
                durationText(m_info.Duration).c_str(), m_fileSize, m_info.BitRate / 1000);
  text += buf;
  for (const auto& s : m_info.Streams) {
    std::snprintf(buf, sizeof buf, "流 #%d：%s：%s", s.Index, kindText(s.Kind), s.CodecName.c_str());
    text += buf;
    if (s.Kind == TStreamKind::Video) {
      std::snprintf(buf, sizeof buf, "，%dx%d", s.Width, s.Height);
      text += buf;
      if (s.FrameRateNum > 0 && s.FrameRateDen > 0 && !s.AttachedPicture) {
        text += "，" + frameRateText(s.FrameRateNum, s.FrameRateDen) + " fps";
      }
      if (s.AttachedPicture) text += "，封面图片";
    } else if (s.Kind == TStreamKind::Audio) {
      std::snprintf(buf, sizeof buf, "，%d Hz，%d 声道", s.SampleRate, s.Channels);
      text += buf;
    }
    if (s.BitRate > 0) {
      std::snprintf(buf, sizeof buf, "，%" PRId64 " kb/s", s.BitRate / 1000);
      text += buf;
    }
    if (s.Number > 0) text += std::string("，") + trackWord(s.Kind) + " " + std::to_string(s.Number);
    if (s.Kind == TStreamKind::Subtitle) text += s.TextSubtitle ? "，文字" : "，图形";
    // A picture's "und" says nothing; a track's says its language is not known.
    const bool track = s.Kind == TStreamKind::Audio || s.Kind == TStreamKind::Subtitle;
    // Other streams show a language only when it normalises to a real one. Audio and subtitle
    // streams always show one: a tag such as "und" is quoted as unknown, and a missing tag gives
    // plain "语言未知".
    if (!normalLanguage(s.Language).empty() || (track && !s.Language.empty()))
      text += "，" + languageText(s.Language);
    else if (track)
      text += "，语言未知";
    if (!s.Title.empty()) text += "，标题“" + oneLine(s.Title) + "”";
    if (track && s.IsDefault()) text += "，默认";
    if (s.IsForced()) text += "，强制";
    text += "\n";
  }
  if (!m_info.Chapters.empty()) {
    text += "章节：" + std::to_string(m_info.Chapters.size()) + " 个\n";
    for (size_t i = 0; i < m_info.Chapters.size(); ++i) {
      const TChapterInfo& c = m_info.Chapters[i];
      text += "  章节 " + std::to_string(i + 1) + "：" + clockText(c.Start) + " - " + clockText(c.End);
      if (!c.Title.empty()) text += "，" + oneLine(c.Title);
      text += "\n";
    }
  }
  if (!m_info.Tags.empty()) {
    text += "标签：\n";
    for (const auto& [key, value] : m_info.Tags) text += "  " + oneLine(key) + "：" + oneLine(value) + "\n";
  }
  return text;
}

}  // namespace vantoro::engine
