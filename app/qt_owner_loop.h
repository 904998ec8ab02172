#pragma once
// The window's thread as the owner of a batch: reports arrive as queued calls,
// and a wait runs a local event loop that keeps painting but takes no click
// or key press.

#include <QObject>

#include <functional>
#include <vector>

#include "owner_loop.h"

class QEventLoop;

namespace vantoro::app {

class QtOwnerLoop : public QObject, public OwnerLoop {
 public:
  explicit QtOwnerLoop(QObject* parent = nullptr) : QObject(parent) {}

  void post(std::function<void()> work) override;
  bool runUntil(const std::function<bool()>& done, int timeoutMs) override;

 private:
  struct Wait {
    QEventLoop* loop;
    const std::function<bool()>* done;
  };
  void endFinishedWaits();

  std::vector<Wait> m_waits;  // innermost last
};

}  // namespace vantoro::app
