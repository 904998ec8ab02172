// Log lines name the task and file they belong to and the FFmpeg object that
// spoke, never its address: on the task's worker, on the threads FFmpeg starts
// for a frame-threaded decoder, and not at all outside a task.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "engine_test_util.h"
#include "ff_logger.h"
#include "ff_ptr.h"
#include "ffmpeg_vcl.h"

namespace vantoro::engine {
namespace {

// Every entry the logger hands on, from any thread.
class EntryLog {
 public:
  // Sets which FFmpeg lines the logger passes on and records every entry. The lock is needed
  // because entries arrive from this thread, from spawned threads and from FFmpeg's decoder
  // threads.
  explicit EntryLog(TLogLevel ffmpegLevel = llInfo) {
    m_logger.SetFFmpegLogLevel(ffmpegLevel);
    m_logger.SetOnLogEntry([this](const TLogEntry& e) {
      std::lock_guard lock(m_mutex);
      m_entries.push_back(e);
    });
  }
  // Clears the callback first, so no late entry reaches the vector or the mutex, which are
  // destroyed before m_logger.
  ~EntryLog() { m_logger.SetOnLogEntry(nullptr); }
  // Returns a copy taken under the lock, so the caller can read it while other threads keep
  // appending.
  std::vector<TLogEntry> entries() {
    std::lock_guard lock(m_mutex);
    return m_entries;
  }

 private:
  TFFLogger m_logger;
  std::mutex m_mutex;
  std::vector<TLogEntry> m_entries;
};

TEST(LogContext, EachLineSaysItsTaskAndComponentInPlaceOfTheAddress) {
  EntryLog log;
  installLogSink();
  ff::OutputContextPtr muxer;
  {
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr), 0);
    muxer.reset(raw);
  }
  ff::CodecContextPtr codec(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264)));
  ASSERT_TRUE(codec);
  // Allocated with no codec, this context has no name to speak under, so its case expects the task
  // prefix with no component.
  ff::CodecContextPtr noCodecYet(avcodec_alloc_context3(nullptr));  // as a parser's while a file is probed

  struct Case {
    const char* what;
    void* object;
    bool inTask;
    bool onOtherThread;  // a thread of FFmpeg's own, as a codec's
    const char* expected;
  };
  // The prefix appears only when a task scope is open and the line comes either from the task's
  // own thread or from the codec that tagForLog tied to the task. The untagged muxer on another
  // thread gets none.
  const Case cases[] = {
      {"a muxer on the worker", muxer.get(), true, false, "【film.mkv · 任务 3】mp4: moov atom not found"},
      {"no object on the worker", nullptr, true, false, "【film.mkv · 任务 3】moov atom not found"},
      {"the tagged codec on another thread", codec.get(), true, true, "【film.mkv · 任务 3】h264: moov atom not found"},
      {"the muxer on another thread: no task to tell", muxer.get(), true, true, "mp4: moov atom not found"},
      {"a muxer outside any task", muxer.get(), false, false, "mp4: moov atom not found"},
      {"nothing outside any task", nullptr, false, false, "moov atom not found"},
      {"a codec context without its codec", noCodecYet.get(), true, false, "【film.mkv · 任务 3】moov atom not found"},
  };
  for (const Case& c : cases) {
    // Counted before each case, so exactly one new entry can be required of it.
    const size_t before = log.entries().size();
    const uint32_t self = currentThreadId();
    {
      // Optional, so the scope exists only for in-task cases and closes at the end of this block,
      // after the line is spoken.
      std::optional<TaskLogScope> scope;
      if (c.inTask) {
        scope.emplace(3, "/media/series/film.mkv");
        // Tags the codec while the scope is open; this tag is what lets its line from a separate
        // thread carry task 3.
        tagForLog(codec.get());
      }
      // The trailing newline ends the line, so each call yields one entry.
      auto speak = [&] { av_log(c.object, AV_LOG_ERROR, "moov atom not found\n"); };
      if (c.onOtherThread)
        std::thread(speak).join();
      else
        speak();
    }
    const std::vector<TLogEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), before + 1) << c.what;
    const TLogEntry& e = entries.back();
    EXPECT_EQ(e.message, c.expected) << c.what;
    EXPECT_EQ(e.message.find("0x"), std::string::npos) << c.what;
    EXPECT_EQ(e.level, llError) << c.what;
    // The entry's thread id must differ from this thread's exactly when the line was spoken on the
    // spawned thread.
    EXPECT_EQ(e.threadId != self, c.onOtherThread) << c.what;
    // Cases whose expected text starts with the prefix must carry task 3 and the base name
    // film.mkv cut from the full path; the rest carry -1 and an empty name.
    const bool known = std::string(c.expected).rfind("【", 0) == 0;
    EXPECT_EQ(e.taskId, known ? 3 : -1) << c.what;
    EXPECT_EQ(e.fileName, known ? "film.mkv" : "") << c.what;
  }

  // The engine's own lines carry the task too, and a line FFmpeg hands over in
  // pieces is said once, with its speaker in front.
  {
    const TaskLogScope scope(7, "clip.mp4");
    logInfo("任务 7：正在转换");
    // No newline here, so this piece is held until the next call completes the line, and a single
    // entry with the mp4 component results.
    av_log(muxer.get(), AV_LOG_WARNING, "first %s, ", "part");
    av_log(muxer.get(), AV_LOG_WARNING, "second part\n");
  }
  const std::vector<TLogEntry> entries = log.entries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[entries.size() - 2].message, "【clip.mp4 · 任务 7】任务 7：正在转换");
  EXPECT_EQ(entries[entries.size() - 2].component, "");
  EXPECT_EQ(entries.back().message, "【clip.mp4 · 任务 7】mp4: first part, second part");
  EXPECT_EQ(entries.back().component, "mp4");
  EXPECT_EQ(entries.back().taskId, 7);
}

TEST(LogContext, AFrameThreadedDecodersErrorsNameTheTask) {
  enginetest::ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.avi", {.seconds = 2.0, .audio = false});
  ff::InputContextPtr input;
  {
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, clip.c_str(), nullptr, nullptr), 0);
    input.reset(raw);
  }
  ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
  const AVStream* stream = input->streams[0];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  ASSERT_TRUE(decoder != nullptr && (decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS));

  // Created after probing and at error level, so only lines spoken inside the task are recorded;
  // probe lines outside any task would fail the per-entry checks below.
  EntryLog log(llError);
  const uint32_t self = currentThreadId();
  {
    const TaskLogScope scope(12, dir / "clip.avi");
    ff::CodecContextPtr dec(avcodec_alloc_context3(decoder));
    // Tagged before the context is opened, so lines from its frame threads can be tied to task 12.
    tagForLog(dec.get());
    ASSERT_GE(avcodec_parameters_to_context(dec.get(), stream->codecpar), 0);
    dec->thread_count = 4;
    dec->thread_type = FF_THREAD_FRAME;
    ASSERT_GE(avcodec_open2(dec.get(), decoder, nullptr), 0);
    // Confirms that frame threading took effect; without it every line would come from this thread
    // and the count below would be zero.
    ASSERT_EQ(dec->active_thread_type, FF_THREAD_FRAME);
    ff::PacketPtr packet = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    int n = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
      // Pictures after the first with their data scrambled: the decoder complains.
      if (++n > 1 && packet->size > 16)
        for (int i = 8; i < packet->size; i += 3) packet->data[i] ^= 0x5a;
      // Sending may fail on scrambled data; received frames are thrown away, since only the log
      // matters.
      if (avcodec_send_packet(dec.get(), packet.get()) >= 0)
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
        }
      av_packet_unref(packet.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
    }
  }
  const std::vector<TLogEntry> entries = log.entries();
  // Counts mpeg4 lines spoken on threads other than this one, that is, by the decoder's own
  // threads.
  const auto fromFrameThreads = std::count_if(
      entries.begin(), entries.end(), [&](const TLogEntry& e) { return e.threadId != self && e.component == "mpeg4"; });
  EXPECT_GT(fromFrameThreads, 0) << "the scrambled pictures were decoded on the frame threads";
  // Every entry, from whatever thread, must carry task 12, the base name and the mpeg4 speaker,
  // and no address.
  for (const TLogEntry& e : entries) {
    EXPECT_EQ(e.taskId, 12) << e.message;
    EXPECT_EQ(e.fileName, "clip.avi") << e.message;
    EXPECT_EQ(e.message.rfind("【clip.avi · 任务 12】mpeg4: ", 0), 0u) << e.message;
    EXPECT_EQ(e.message.find("0x"), std::string::npos) << e.message;
  }
}

TEST(LogContext, ATasksLinesInABatchNameItsFileAndId) {
  enginetest::ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "source clip.mkv");
  EntryLog log;
  enginetest::TerminateLog ends;
  TFFmpegVCL vcl;
  TOutputOptions o = enginetest::mp4Options();
  o.VideoTag = "WMV2";  // not a tag of MPEG-4 in MP4: the muxer's side warns about it
  const int task = enginetest::addTask(vcl, clip, dir / "out.mp4", o);
  // Atomic because OnTaskStart writes it on the worker thread, while this thread reads it after
  // the batch ends.
  std::atomic<uint32_t> worker{0};
  vcl.OnTaskStart = [&](int) { worker = currentThreadId(); };
  ends.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(ends.waitForBatchEnd());
  // Built from the index that addTask returned and the input's base name, with its space kept.
  const std::string prefix = "【source clip.mkv · 任务 " + std::to_string(task) + "】";
  int fromWorker = 0;
  for (const TLogEntry& e : log.entries()) {
    EXPECT_EQ(e.message.find("0x"), std::string::npos) << e.message;
    // FFmpeg's usual speaker form puts " @ " before an object's address; neither may appear on any
    // thread.
    EXPECT_EQ(e.message.find(" @ "), std::string::npos) << e.message;
    // Only the worker's lines are held to the task prefix; lines from other threads are still
    // checked for addresses above.
    if (e.threadId != worker) continue;
    ++fromWorker;
    EXPECT_EQ(e.taskId, task) << e.message;
    EXPECT_EQ(e.message.rfind(prefix, 0), 0u) << e.message;
  }
  EXPECT_GT(fromWorker, 0);
}

}  // namespace
}  // namespace vantoro::engine
