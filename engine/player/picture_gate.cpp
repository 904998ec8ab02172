#include "picture_gate.h"

namespace vantoro::engine {

// May run on any thread.
void PictureGate::offer(std::unique_ptr<TVideoPicture> picture) {
  std::function<void(TPicturePtr)> sink;
  TPicturePtr handed;
  {
    std::lock_guard lock(m_mutex);
    if (m_closed || !m_sink) return;
    if (m_inFlight >= kMaxInFlight) {
      m_waiting = std::move(picture);
      return;
    }
    ++m_inFlight;
    sink = m_sink;
  }
  // Wrapped outside the lock: the deleter of a picture that is dropped at once
  // takes the lock again.
  handed = wrap(std::move(picture));
  sink(std::move(handed));
}

// May run on any thread: wherever the window drops its last reference.
void PictureGate::released() {
  std::function<void(TPicturePtr)> sink;
  std::unique_ptr<TVideoPicture> next;
  {
    std::lock_guard lock(m_mutex);
    --m_inFlight;
    if (m_closed || !m_waiting) return;
    next = std::move(m_waiting);
    ++m_inFlight;
    sink = m_sink;
  }
  sink(wrap(std::move(next)));
}

TPicturePtr PictureGate::wrap(std::unique_ptr<TVideoPicture> picture) {
  std::weak_ptr<PictureGate> gate = weak_from_this();
  return TPicturePtr(picture.release(), [gate](const TVideoPicture* p) {
    delete p;
    if (auto g = gate.lock()) g->released();
  });
}

void PictureGate::close() {
  std::unique_ptr<TVideoPicture> dropped;
  std::lock_guard lock(m_mutex);
  m_closed = true;
  dropped = std::move(m_waiting);
}

int PictureGate::inFlight() const {
  std::lock_guard lock(m_mutex);
  return m_inFlight;
}

}  // namespace vantoro::engine
