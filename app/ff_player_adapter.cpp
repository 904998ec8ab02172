#include "ff_player_adapter.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>

namespace vantoro::app {

FFPlayerAdapter::FFPlayerAdapter(QObject* parent) : QObject(parent) {}

FFPlayerAdapter::~FFPlayerAdapter() {
  // The player's threads end before anything they post to could go.
  m_ff.SetOnFileOpen(nullptr);
  m_ff.SetOnPosition(nullptr);
  m_ff.SetOnState(nullptr);
  m_ff.Stop(true);
  setScreen(nullptr);
}

void FFPlayerAdapter::setEvents(PlayerEvents events) { m_events = std::move(events); }

void FFPlayerAdapter::detachEvents() {
  // The file-opened event stays, as the window closes with the player open.
  m_events.position = nullptr;
  m_events.state = nullptr;
  m_ff.SetOnPosition(nullptr);
  m_ff.SetOnState(nullptr);
}

void FFPlayerAdapter::attachPlayerEvents(uint64_t generation) {
  m_ff.SetOnFileOpen([this](int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight) {
    // The thread calling Open: the drawing size is the screen's.
    if (m_screen) {
      screenWidth = m_screen->width();
      screenHeight = m_screen->height();
    }
    m_openReport = OpenReport{duration, frameWidth, frameHeight, screenWidth, screenHeight};
  });
  m_ff.SetOnPosition([this, generation](int64_t pts) {
    // The presenter thread.
    QMetaObject::invokeMethod(
        this,
        [this, generation, pts] {
          if (generation == m_generation && m_events.position) m_events.position(pts);
        },
        Qt::QueuedConnection);
  });
  m_ff.SetOnState([this, generation](engine::TPlayState state) {
    // Either this thread, inside one of the operations, or the presenter (the end).
    if (QThread::currentThread() == thread()) {
      if (!m_quiet) m_pendingStates.push_back(state);
      return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, generation, state] {
          if (generation == m_generation) deliverState(state);
        },
        Qt::QueuedConnection);
  });
}

engine::TScreenHandle FFPlayerAdapter::makeScreen(uint64_t generation) {
  auto screen = std::make_shared<engine::TVideoScreen>();
  QPointer<FFPlayerAdapter> self(this);
  screen->Paint = [self, generation](engine::TPicturePtr picture) {
    // Any thread. Only the hand-over; the picture is kept and painted on the
    // window's thread.
    FFPlayerAdapter* adapter = self.data();
    if (!adapter) return;
    QMetaObject::invokeMethod(
        adapter,
        [adapter, generation, picture = std::move(picture)]() mutable {
          if (generation == adapter->m_generation) adapter->showPicture(std::move(picture));
        },
        Qt::QueuedConnection);
  };
  return screen;
}

void FFPlayerAdapter::setScreen(QWidget* screen) {
  if (m_screen == screen) return;
  if (m_screen) {
    m_screen->removeEventFilter(this);
    m_screen->update();
  }
  m_screen = screen;
  if (m_screen) m_screen->installEventFilter(this);
}

void FFPlayerAdapter::showPicture(engine::TPicturePtr picture) {
  // Dropping the picture shown before lets the player hand over its next one.
  m_picture = std::move(picture);
  if (m_screen) m_screen->update();
}

bool FFPlayerAdapter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_screen) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::Resize) {
    const QSize size = static_cast<QResizeEvent*>(event)->size();
    m_ff.SetScreenSize(size.width(), size.height());
  } else if (event->type() == QEvent::Paint && m_picture && !m_picture->Image.Empty()) {
    // The widget's own dark background is already there; the picture goes on
    // it where the player placed it in its area (scaled, should the widget's
    // size have changed since).
    const engine::TVideoPicture& p = *m_picture;
    const QImage image(p.Image.Pixels.data(), p.Image.Width, p.Image.Height, p.Image.Stride, QImage::Format_RGB32);
    const QSize area(p.AreaWidth > 0 ? p.AreaWidth : m_screen->width(),
                     p.AreaHeight > 0 ? p.AreaHeight : m_screen->height());
    const double sx = double(m_screen->width()) / area.width();
    const double sy = double(m_screen->height()) / area.height();
    QPainter painter(m_screen);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(p.X * sx, p.Y * sy, p.Image.Width * sx, p.Image.Height * sy), image);
  }
  return QObject::eventFilter(watched, event);
}

void FFPlayerAdapter::deliverPendingStates() {
  std::vector<engine::TPlayState> states;
  states.swap(m_pendingStates);
  for (engine::TPlayState s : states) deliverState(s);
}

void FFPlayerAdapter::deliverState(engine::TPlayState state) {
  if (m_events.state) m_events.state(state);
}

bool FFPlayerAdapter::open(const std::string& file, QWidget* screen, bool paused) {
  // The file open before ends quietly and its threads are joined, so that
  // nothing it still reports is taken for the new file's.
  m_quiet = true;
  m_ff.Stop(true);
  m_quiet = false;
  ++m_generation;
  m_picture.reset();
  setScreen(screen);
  if (m_screen) m_screen->update();

  const uint64_t generation = m_generation;
  attachPlayerEvents(generation);
  m_openReport.reset();
  const bool opened = m_ff.Open(file, makeScreen(generation), paused);
  if (opened && m_openReport) {
    OpenReport r = *m_openReport;
    const int width = r.screenWidth, height = r.screenHeight;
    if (m_events.fileOpen) m_events.fileOpen(r.durationUs, r.frameWidth, r.frameHeight, r.screenWidth, r.screenHeight);
    if (generation == m_generation && (r.screenWidth != width || r.screenHeight != height))
      m_ff.SetScreenSize(r.screenWidth, r.screenHeight);
  }
  deliverPendingStates();
  return opened;
}

void FFPlayerAdapter::pause() {
  m_ff.Pause();
  deliverPendingStates();
}

void FFPlayerAdapter::resume() {
  m_ff.Resume();
  deliverPendingStates();
}

void FFPlayerAdapter::stop(bool waitForStop) {
  m_ff.Stop(waitForStop);
  ++m_generation;
  m_picture.reset();
  deliverPendingStates();
}

void FFPlayerAdapter::seek(int64_t ptsUs, int seekFlags, bool waitForSeekEnd) {
  m_ff.Seek(ptsUs, seekFlags, waitForSeekEnd);
  deliverPendingStates();
}

void FFPlayerAdapter::setMute(bool mute) { m_ff.SetMute(mute); }

bool FFPlayerAdapter::mute() const { return m_ff.Mute(); }

void FFPlayerAdapter::updateScreenPosition() { m_ff.UpdateScreenPosition(); }

bool FFPlayerAdapter::isOpen() const { return m_ff.IsOpen(); }

bool FFPlayerAdapter::paused() const { return m_ff.Paused(); }

std::string FFPlayerAdapter::fileName() const { return m_ff.FileName(); }

int64_t FFPlayerAdapter::duration() const { return m_ff.Duration(); }

engine::TRgbImage FFPlayerAdapter::currentFrame() const { return m_ff.CurrentFrame(); }

QString FFPlayerAdapter::lastErrMsg() const { return QString::fromStdString(m_ff.LastErrMsg()); }

QString FFPlayerAdapter::fileInfoText() const { return QString::fromStdString(m_ff.FileInfoText()); }

}  // namespace vantoro::app
