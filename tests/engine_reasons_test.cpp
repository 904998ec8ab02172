// Why a task failed, named by where the failure came from (reading the
// input, decoding, writing the output, the file system) and never by the
// error's number alone; and a task whose output is taken away while it is
// written.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "av_probe.h"
#include "engine_test_util.h"
#include "file_util.h"
#include "transcoder.h"

extern "C" {
#include <libavutil/error.h>
}

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;
using enginetest::encodeInto;
using enginetest::copyInto;
namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Reasons, EachFailureIsNamedByWhereItCameFrom) {
  ScratchDir in, out;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.6;
  const std::string ts = enginetest::makeClipOrFail(in / "clip.ts", clipSpec);
  clipSpec.indexFirst = true;
  const std::string mp4 = enginetest::makeClipOrFail(in / "clip.mp4", clipSpec);
  // Two recordings joined byte for byte: the second one's times start again.
  writeBytes(in / "joined.ts", bytesOf(ts) + bytesOf(ts));
  // A list of other files, one of them outside its folder, which the list
  // reader refuses with FFmpeg's generic -1 (EPERM to the system).
  writeBytes(in / "list.ffconcat", "ffconcat version 1.0\nfile '" + mp4 + "'\n");
  // The index of an MP4 without the data it points to.
  const std::string whole = bytesOf(mp4);
  const size_t data = whole.find("mdat");
  ASSERT_NE(data, std::string::npos);
  writeBytes(in / "index-only.mp4", whole.substr(0, data + 4));

  const struct {
    const char* what;
    std::string input;
    TOutputOptions options;
    TFailureKind kind;
  } cases[] = {
      {"copied packets the writer refuses", in / "joined.ts", copyInto(".mp4"), TFailureKind::Damaged},
      {"a list of other files", in / "list.ffconcat", encodeInto(".mkv"), TFailureKind::NotMedia},
      {"an index without data, converted", in / "index-only.mp4", encodeInto(".mkv"), TFailureKind::Damaged},
      {"an index without data, copied", in / "index-only.mp4", copyInto(".mkv"), TFailureKind::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputOptions input;
    input.FileName = c.input;
    TOutputOptions options = c.options;
    options.FileName = out / (fs::path(c.input).stem().string() + c.options.FileExt);
    const TaskOutcome outcome = convertFile(input, options, TaskHooks{});
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
    EXPECT_EQ(out.fileCount(), 0);
  }
  // Adding the list is refused for the same reason.
  TAVProbe probe;
  EXPECT_FALSE(probe.LoadFile(in / "list.ffconcat"));
  EXPECT_EQ(probe.LastErrorKind(), TFailureKind::NotMedia) << probe.LastErrMsg();

  // The same numbers from the system keep their meaning.
  for (const auto& [code, kind] : {std::pair{AVERROR(EPERM), TFailureKind::PermissionDenied},
                                   std::pair{AVERROR(ENOSPC), TFailureKind::DiskFull},
                                   std::pair{AVERROR(ENOENT), TFailureKind::NotFound}}) {
    EXPECT_EQ(failureKindOf(code, TFailureKind::Damaged, ErrorSource::System), kind) << errorText(code);
    EXPECT_EQ(failureKindOf(code, TFailureKind::Damaged, ErrorSource::Media), TFailureKind::Damaged)
        << errorText(code);
  }
}

// A task that takes away its own output while it converts: each report
// lets `takeAway` act once, on the temporary file it finds in the folder.
struct TakenAway {
  TaskOutcome outcome;
  int reportsAfter = 0;  // progress reports that came after the output was gone
};

template <typename TakeAway>
TakenAway convertWhileTakingAway(const std::string& input, const std::string& output, TakeAway takeAway) {
  TOutputOptions options = encodeInto(".mkv");
  options.FileName = output;
  TInputOptions in;
  in.FileName = input;
  TakenAway result;
  std::atomic<bool> done{false};
  TaskHooks hooks;
  hooks.progressIntervalMs = 0;
  hooks.onProgress = [&](const TProgressInfo&) {
    if (done) {
      ++result.reportsAfter;
      return;
    }
    for (const auto& e : fs::directory_iterator(fs::path(output).parent_path()))
      if (isTempOutputName(e.path().filename().string())) {
        takeAway(e.path());
        done = true;
        return;
      }
  };
  result.outcome = convertFile(in, options, hooks);
  return result;
}

TEST(Reasons, AnOutputTakenAwayWhileWrittenEndsTheTaskAtOnce) {
  ScratchDir in, work;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 8;
  clipSpec.width = 160;
  clipSpec.height = 120;
  const std::string clip = enginetest::makeClipOrFail(in / "clip.mkv", clipSpec);

  // The output folder deleted, as a person cleaning up might.
  const fs::path folder = work.path() / "out";
  fs::create_directories(folder);
  const TakenAway gone = convertWhileTakingAway(clip, (folder / "clip.mkv").string(), [&](const fs::path&) {
    fs::remove_all(folder);
  });
  EXPECT_FALSE(gone.outcome.finished);
  EXPECT_EQ(gone.outcome.kind, TFailureKind::OutputRemoved) << gone.outcome.message;
  EXPECT_LE(gone.reportsAfter, 1);  // not the whole file converted for nothing
  EXPECT_FALSE(fs::exists(folder));

  // A link put at the temporary name: nothing is written through it, the
  // file it leads to stays as it was, and the link is not the task's to remove.
  fs::create_directories(folder);
  const std::string victim = work / "notes.txt";
  writeBytes(victim, "my notes\n");
  fs::path link;
  const TakenAway swapped = convertWhileTakingAway(clip, (folder / "clip.mkv").string(), [&](const fs::path& temp) {
    fs::rename(temp, work.path() / "moved.part");
    fs::create_symlink(victim, temp);
    link = temp;
  });
  EXPECT_FALSE(swapped.outcome.finished);
  EXPECT_EQ(swapped.outcome.kind, TFailureKind::OutputRemoved) << swapped.outcome.message;
  EXPECT_EQ(bytesOf(victim), "my notes\n");
  EXPECT_FALSE(fs::exists(folder / "clip.mkv"));
  EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace
}  // namespace vantoro::engine
