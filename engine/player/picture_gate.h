#pragma once
// PictureGate: hands pictures to the window's sink with at most kMaxInFlight of
// them held outside the player. When the window is slow, the newest picture
// waits in one slot (replacing an older waiting one) and is handed over as soon
// as the window releases a picture, so it always ends on the latest picture.

#include <functional>
#include <memory>
#include <mutex>

#include "player_types.h"

namespace vantoro::engine {

class PictureGate : public std::enable_shared_from_this<PictureGate> {
 public:
  static constexpr int kMaxInFlight = 2;

  explicit PictureGate(std::function<void(TPicturePtr)> sink) : m_sink(std::move(sink)) {}

  // May run on any thread: the presenter offers, the window releases.
  void offer(std::unique_ptr<TVideoPicture> picture);
  // After close nothing more reaches the sink; waiting pictures are dropped.
  void close();
  int inFlight() const;

 private:
  void released();
  TPicturePtr wrap(std::unique_ptr<TVideoPicture> picture);

  mutable std::mutex m_mutex;
  std::function<void(TPicturePtr)> m_sink;
  std::unique_ptr<TVideoPicture> m_waiting;
  int m_inFlight = 0;
  bool m_closed = false;
};

}  // namespace vantoro::engine
