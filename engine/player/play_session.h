#pragma once
// PlaySession: one open file of the preview player and the threads that play it
// (reader, video decoder, audio decoder, presenter, and SDL's sound callback).
// TFFPlayer owns at most one session at a time; a session never reopens.
//
// Synchronisation: all shared state sits under one mutex with a condition
// variable per kind of wait, so every wait (full queues, pause, end) blocks
// instead of polling. The sound device is never paused or detached while that
// mutex is held, because SDL holds its own device lock while running the sound
// callback, which takes the mutex.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_output.h"
#include "ff_ptr.h"
#include "picture_chain.h"
#include "picture_gate.h"
#include "player_types.h"

struct SwrContext;

namespace vantoro::engine {

struct SwrContextDeleter {
  void operator()(SwrContext* ctx) const;
};
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

// A clock that runs with the wall clock from the last point it was set.
struct PlayClock {
  int64_t ptsUs = 0;
  int64_t setAtUs = 0;
  int serial = -1;
  bool valid = false;
  bool paused = false;

  int64_t get(int64_t nowUs) const { return paused ? ptsUs : ptsUs + (nowUs - setAtUs); }
  void set(int64_t pts, int64_t nowUs, int newSerial) {
    ptsUs = pts;
    setAtUs = nowUs;
    serial = newSerial;
    valid = true;
  }
  void setPaused(bool pause, int64_t nowUs) {
    if (valid) {
      ptsUs = get(nowUs);
      setAtUs = nowUs;
    }
    paused = pause;
  }
};

class PlaySession {
 public:
  struct Callbacks {
    std::function<void(int64_t ptsUs)> position;  // presenter thread
    std::function<void()> ended;                  // presenter thread
  };

  // Opens the file and its decoders on the calling thread. Null with the reason
  // in `error` on failure.
  static std::unique_ptr<PlaySession> open(const std::string& fileName, std::string& error);
  ~PlaySession();

  int64_t durationUs() const { return m_durationUs; }
  int frameWidth() const { return m_frameWidth; }
  int frameHeight() const { return m_frameHeight; }
  bool hasVideo() const { return m_videoIndex >= 0; }
  bool hasAudio() const { return m_audioIndex >= 0; }

  // Starts the threads. With an open sound output (a device or the silent one)
  // the sound goes to it and its clock leads; a file without sound, or given no
  // output, plays against the wall clock.
  void start(TScreenHandle screen, int areaWidth, int areaHeight, bool paused, std::shared_ptr<AudioOutput> audio,
             std::shared_ptr<std::atomic<bool>> mute, Callbacks callbacks);

  // Each returns false when it changed nothing.
  bool pause();
  bool resume();
  void seek(int64_t targetUs, bool waitForPicture);
  bool paused() const;
  bool ended() const;

  // Tells every thread to end and closes the sound device; join() waits for them.
  void requestAbort();
  void join();
  bool isOwnThread() const;

  TScreenHandle screen() const { return m_screen; }
  TPlaybackStats stats() const;
  TRgbImage currentFrame() const;
  void repaint();
  void setArea(int width, int height);

 private:
  PlaySession() = default;

  struct QueuedPacket {
    ff::PacketPtr packet;  // null: end of stream, drain the decoder
    int serial = 0;
    // A seek asked for this position: what comes out of the decoder before it
    // is decoded only to reach it, and dropped.
    int64_t skipUntilUs = INT64_MIN;
  };
  struct PacketQueue {
    std::deque<QueuedPacket> packets;
    int64_t bytes = 0;
    int64_t durationUs = 0;
  };
  struct Picture {
    ff::FramePtr frame;
    int64_t ptsUs = 0;
    int64_t durationUs = 0;
    int serial = 0;
  };
  struct AudioChunk {
    std::vector<uint8_t> data;
    size_t pos = 0;
    int64_t ptsUs = 0;
    int serial = 0;
  };

  static int interruptCallback(void* opaque);
  void readLoop();
  void videoDecodeLoop();
  void audioDecodeLoop();
  void presentLoop();
  void fillAudio(uint8_t* out, int len);

  std::optional<QueuedPacket> nextPacket(PacketQueue& queue, const AVStream* stream);
  bool beforeSeekTarget(const AVPacket* packet, int64_t skipUntilUs) const;
  Picture makePicture(AVFrame* frame, int serial, int64_t& nextPtsUs) const;
  void markDecoded(int& doneSerial, int serial);

  // These run with m_mutex held.
  bool queuesFull() const;
  bool enoughPackets(const PacketQueue& q) const;
  void pushPacket(PacketQueue& q, ff::PacketPtr packet);
  void flushQueues();
  bool isEnded() const;
  int64_t masterClockUs(int64_t nowUs) const;
  int64_t relativeUs(int64_t ts, AVRational timeBase) const;

  bool holdingSound(int64_t nowUs) const;

  bool pushPicture(Picture picture);
  bool pushAudio(AudioChunk chunk);
  void show(Picture picture, SwsContext** sws);  // called without m_mutex
  std::unique_ptr<TVideoPicture> scaleForArea(const AVFrame* frame, int64_t ptsUs, int areaWidth, int areaHeight,
                                              SwsContext** sws) const;
  // The picture stored, as m_turn turns it upright.
  TRgbImage uprightImage(const TRgbImage& stored) const;
  void reportPosition(int64_t ptsUs, bool force);

  // Fixed after open.
  ff::InputContextPtr m_format;
  ff::CodecContextPtr m_videoCodec;
  ff::CodecContextPtr m_audioCodec;
  int m_videoIndex = -1;
  int m_audioIndex = -1;
  int64_t m_startUs = 0;
  int64_t m_durationUs = 0;
  int m_frameWidth = 0;  // upright
  int m_frameHeight = 0;
  AVRational m_sampleAspect{0, 1};  // of the stored picture
  // How the stored pictures are turned to be shown upright: quarter turns and
  // flips; a picture at an odd angle is shown as it is stored.
  UprightTurn m_turn;
  int64_t m_frameDurationUs = 40000;

  // Fixed after start.
  TScreenHandle m_screen;
  std::shared_ptr<PictureGate> m_gate;
  std::shared_ptr<std::atomic<bool>> m_mute;
  Callbacks m_callbacks;
  std::shared_ptr<AudioOutput> m_audio;  // null when the sound is not played
  int m_outRate = 0;
  int m_outChannels = 0;
  int m_bytesPerSecond = 0;
  int64_t m_deviceLatencyUs = 0;

  std::atomic<bool> m_abort{false};
  std::vector<std::thread> m_threads;

  mutable std::mutex m_mutex;
  std::condition_variable m_readCv;    // reader: room in the queues, a seek, the end
  std::condition_variable m_decodeCv;  // decoders: packets
  std::condition_variable m_pictCv;    // presenter and video decoder: pictures, room, state
  std::condition_variable m_sampleCv;  // audio decoder: room for samples
  std::condition_variable m_doneCv;    // Seek with waiting: the picture was shown
  PacketQueue m_videoPackets;
  PacketQueue m_audioPackets;
  int m_serial = 0;  // raised by every seek; older packets, frames and samples are stale
  std::deque<Picture> m_pictures;
  std::deque<AudioChunk> m_samples;
  size_t m_sampleBytes = 0;
  bool m_audioActive = false;  // audio decoded and played through the device
  bool m_paused = false;
  bool m_stepPending = true;   // show the next picture at once (after open or seek), also when paused
  uint64_t m_stepsDone = 0;
  int64_t m_stepSinceUs = 0;  // when the pending step was asked for
  bool m_seekRequested = false;
  int64_t m_seekTargetUs = 0;
  int64_t m_skipUntilUs = INT64_MIN;  // the seek target of the current serial
  bool m_readEof = false;
  int m_videoDoneSerial = -1;
  int m_audioDoneSerial = -1;
  bool m_endReported = false;
  PlayClock m_audioClock;
  PlayClock m_wallClock;
  int64_t m_lastReportUs = INT64_MIN;
  TPlaybackStats m_stats;

  // The picture now shown, for CurrentFrame and repaints.
  mutable std::mutex m_currentMutex;
  ff::FramePtr m_current;
  int64_t m_currentPtsUs = 0;
  int m_areaWidth = 0;
  int m_areaHeight = 0;
};

}  // namespace vantoro::engine
