// The texts of the engine's own making that a person reads: why a file
// cannot be added or converted, and the lines it logs beside a conversion.
// They are Chinese: the only Latin letters left in them are names (of files,
// codecs, containers) that no translation touches. A failure does not name
// the file it is about, which every reader of it names already; the log,
// which mixes files, does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "av_probe.h"
#include "engine_test_util.h"
#ifdef VANTORO_HAVE_CATALOGUE
#include "job_session.h"
#include "catalogue.h"
#include "ffmpeg_engine.h"
#endif
#include "ff_logger.h"
#include "ffmpeg_vcl.h"
#include "file_util.h"
#include "transcoder.h"

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;
using enginetest::encodeInto;
using enginetest::TerminateLog;
namespace fs = std::filesystem;

// The Latin letters of text once the paths under `folders` (up to a space, a
// quote or a letter of Chinese) and every one of names are taken out of it.
std::string latinLeft(std::string text, const std::vector<std::string>& folders, std::vector<std::string> names) {
  for (const std::string& folder : folders)
    for (size_t at; (at = text.find(folder)) != std::string::npos;) {
      size_t end = at;
      while (end < text.size() && text[end] != ' ' && text[end] != '"' && static_cast<unsigned char>(text[end]) < 0x80)
        ++end;
      text.erase(at, end - at);
    }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& name : names)
    for (size_t at; !name.empty() && (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
  std::string left;
  for (const char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) left += c;
  return left;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// What a person is told of one file.
struct Told {
  std::string failure;             // the refusal or the task's failure; empty when it converted
  std::vector<std::string> lines;  // the engine's own log lines (FFmpeg's left out)
};

// One task in a batch of its own; `meanwhile` acts between adding and starting.
Told convertInBatch(const std::string& input, const std::string& output, const TOutputOptions& options,
                    const std::function<void()>& meanwhile = {}) {
  enginetest::LogCapture logged(llQuiet);
  TerminateLog log;
  Told told;
  {
    TFFmpegVCL vcl;
    enginetest::addTask(vcl, input, output, options);
    if (meanwhile) meanwhile();
    log.attach(vcl);
    EXPECT_TRUE(vcl.Start(1));
    EXPECT_TRUE(log.waitForBatchEnd());
    told.failure = log.of(0).ExceptionMsg;
  }
  told.lines = logged.lines();
  return told;
}

// Makes the output being written in folder go to a full device from now on:
// the task's own handle on its file stays (the file is still in place), the
// writer's copy of it, made after, gives ENOSPC to every further write.
bool fillTheDisk(const fs::path& folder) {
  const fs::path real = fs::canonical(folder);
  std::vector<int> handles;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(e.path(), ec);
    if (!ec && target.parent_path() == real && isTempOutputName(target.filename().string()))
      handles.push_back(std::stoi(e.path().filename().string()));
  }
  if (handles.size() < 2) return false;
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return false;
  const int writer = *std::max_element(handles.begin(), handles.end());
  const bool done = ::dup2(full, writer) == writer;
  ::close(full);
  return done;
}

TEST(Texts, WhatAPersonIsToldOfTypicalFailuresIsChinese) {
  ScratchDir in, out, kept;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 3;
  clipSpec.indexFirst = true;
  const std::string clip = enginetest::makeClipOrFail(in / "clip.mp4", clipSpec);
  const std::string notes = in / "notes.txt";
  testmedia::makeTextFile(notes);
  // The index of an MP4 without the data it points to.
  const std::string indexOnly = in / "index-only.mp4";
  {
    std::ifstream whole(clip, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
    std::ofstream(indexOnly, std::ios::binary) << bytes.substr(0, bytes.find("mdat") + 4);
  }
  const std::string cut = in / "cut.mp4";
  testmedia::makeTruncatedCopy(clip, cut, 0.6);
  testmedia::ClipSpec wavSpec;
  wavSpec.audioEncoder = "pcm_s16le";
  const std::string pcm = enginetest::makeClipOrFail(in / "pcm.mkv", wavSpec);
  const std::string gone = enginetest::makeClipOrFail(in / "gone.mkv");
  const std::string plainFile = out / "plain";
  std::ofstream(plainFile) << "x";
  const std::string leftover = kept / ".vantoro-00000000dead.part";
  std::ofstream(leftover) << "left by a run that was killed";
  ASSERT_EQ(::setxattr(leftover.c_str(), kTempOutputMarker, "1", 1, 0), 0);

  TOutputOptions copy;
  copy.FileExt = ".mp4";
  copy.CopyVideo = true;
  copy.CopyAudio = true;

  const struct {
    const char* what;
    std::string input;
    std::function<Told()> run;
    std::string said;                // what the failure or a line says, in these words
    std::vector<std::string> names;  // codecs and containers it names
  } cases[] = {
      {"a text file is added",
       notes,
       [&] {
         TAVProbe probe;
         EXPECT_FALSE(probe.LoadFile(notes));
         return Told{probe.LastErrMsg(), {}};
       },
       "无法识别文件的格式",
       {}},
      {"an index without its data",
       indexOnly,
       [&] { return convertInBatch(indexOnly, out / "index-only.mkv", encodeInto(".mkv")); },
       "无法从文件中读出任何内容",
       {}},
      {"a file gone since it was added",
       gone,
       [&] { return convertInBatch(gone, out / "gone.mkv", encodeInto(".mkv"), [&] { fs::remove(gone); }); },
       "文件不存在",
       {}},
      {"an output folder that cannot be made",
       clip,
       [&] { return convertInBatch(clip, plainFile + "/sub/clip.mkv", encodeInto(".mkv")); },
       "路径中有一部分不是文件夹",
       {}},
      {"a full disk",
       clip,
       [&] {
         TInputOptions input;
         input.FileName = clip;
         TOutputOptions options = encodeInto(".mkv");
         options.FileName = out / "full.mkv";
         bool filled = false;
         TaskHooks hooks;
         hooks.progressIntervalMs = 0;
         hooks.onProgress = [&](const TProgressInfo&) {
           if (!filled) filled = fillTheDisk(out.path());
         };
         const TaskOutcome outcome = convertFile(input, options, hooks);
         EXPECT_TRUE(filled);
         EXPECT_EQ(outcome.kind, TFailureKind::DiskFull) << outcome.message;
         return Told{outcome.message, {}};
       },
       "磁盘空间已满",
       {}},
      {"a stream the container cannot hold as it is",
       pcm,
       [&] { return convertInBatch(pcm, out / "pcm.mp4", copy); },
       "mp4 容器不能直接存放 pcm_s16le 音频，转换为 aac",
       {"mp4", "pcm_s16le", "aac"}},
      {"a file cut short",
       cut,
       [&] { return convertInBatch(cut, out / "cut.mkv", encodeInto(".mkv")); },
       "可能不完整",
       {}},
      {"a leftover of a killed run",
       clip,
       [&] { return convertInBatch(clip, kept / "clip.mkv", encodeInto(".mkv")); },
       "已删除中断的转换留下的临时文件“" + leftover + "”",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Told told = c.run();
    std::vector<std::string> texts = told.lines;
    if (!told.failure.empty()) texts.push_back(told.failure);
    const std::vector<std::string> folders = {in.path().string(), out.path().string(), kept.path().string()};
    // A task's lines begin with the name of its file, which is no word of the engine's.
    std::vector<std::string> names = c.names;
    names.push_back(fs::path(c.input).filename().string());
    bool said = false;
    for (const std::string& text : texts) {
      EXPECT_EQ(latinLeft(text, folders, names), "") << text;
      said |= text.find(c.said) != std::string::npos;
    }
    EXPECT_TRUE(said) << ::testing::PrintToString(texts);
    // The failure leaves the file to its reader; its log line names it once.
    EXPECT_EQ(told.failure.find(c.input), std::string::npos) << told.failure;
    int failureLines = 0;
    for (const std::string& line : told.lines)
      if (!told.failure.empty() && line.find(told.failure) != std::string::npos) {
        ++failureLines;
        EXPECT_EQ(occurrences(line, c.input), 1u) << line;
      }
    if (!told.failure.empty() && !told.lines.empty()) EXPECT_EQ(failureLines, 1);
  }
}

#ifdef VANTORO_HAVE_CATALOGUE
// Adding a file logs blocks whose own words are fixed; what follows them is
// Chinese and names the file.
TEST(Texts, AddingAFileLogsTheReasonWithTheFileItIsAbout) {
  ScratchDir in, out;
  const std::string notes = in / "notes.txt";
  testmedia::makeTextFile(notes);
  // 255 bytes, the most a name may have: its ".mp4" output is one byte longer.
  const std::string longName = std::string(252, 'n') + ".ts";
  const std::string clip = enginetest::makeClipOrFail(in / longName);
  const Preset* preset = presetByNumber(4005);
  ASSERT_NE(preset, nullptr);
  int category = -1;
  for (const Category& c : categories())
    if (c.code == 40) category = c.index;
  FFmpegEngine engine;
  std::vector<std::string> lines;
  const LogFn log = [&lines](const std::string& line) {
    if (!line.empty()) lines.push_back(line);
  };
  for (const std::string& file : {notes, clip})
    openJob(engine, file, {category, preset->index, selectedPositions(advancedListsFor(4005))}, {out.path().string()},
            log);
  const auto logged = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(logged("***File load error: “" + notes + "”：无法识别文件的格式")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(logged("***输出文件名太长（256 字节），已缩短为：" + std::string(251, 'n') + ".mp4"))
      << ::testing::PrintToString(lines);
}
#endif

}  // namespace
}  // namespace vantoro::engine
