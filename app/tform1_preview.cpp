// The preview group: playing the selected row's file, the slider, mute, and
// snapshots of the picture shown.

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QToolButton>

#include "dialogs.h"
#include "platform.h"
#include "player.h"
#include "preview_control.h"
#include "settings.h"
#include "snapshot.h"
#include "tform1.h"
#include "user_messages.h"

namespace vantoro::app {
namespace {

using preview::SnapshotType;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The system's or FFmpeg's own words (often English) go to the box's details.
void showSnapshotError(Dialogs& dialogs, QWidget* parent, const std::string& message) {
  const SplitMessage split = splitEngineWords(message);
  dialogs.error(parent, qs(split.text), qs(split.details));
}

// The slider's mouse: a press of any button and its release, wherever on the
// slider. A left press beside the thumb puts the thumb there first, so that one
// click seeks, and the slider then drags it from there.
class SliderMouse : public QObject {
 public:
  SliderMouse(QSlider* slider, std::function<void()> down, std::function<void()> up)
      : QObject(slider), m_slider(slider), m_down(std::move(down)), m_up(std::move(up)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && m_held == Qt::NoButton) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      m_held = mouse->button();
      if (m_held == Qt::LeftButton) jumpTo(mouse->position().toPoint());
      m_down();
    } else if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == m_held) {
      // The thumb is already where the press and the drag put it.
      m_held = Qt::NoButton;
      m_up();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void jumpTo(QPoint at) {
    QStyleOptionSlider opt;
    opt.initFrom(m_slider);
    opt.orientation = m_slider->orientation();
    opt.minimum = m_slider->minimum();
    opt.maximum = m_slider->maximum();
    opt.sliderPosition = m_slider->sliderPosition();
    opt.sliderValue = m_slider->value();
    opt.singleStep = m_slider->singleStep();
    opt.pageStep = m_slider->pageStep();
    opt.upsideDown = m_slider->invertedAppearance() != (m_slider->layoutDirection() == Qt::RightToLeft);
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    QStyle* style = m_slider->style();
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, m_slider);
    if (handle.contains(at)) return;
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, m_slider);
    const int span = groove.width() - handle.width();
    m_slider->setValue(QStyle::sliderValueFromPosition(opt.minimum, opt.maximum, at.x() - groove.x() - handle.width() / 2,
                                                       span, opt.upsideDown));
  }

  QSlider* m_slider;
  std::function<void()> m_down, m_up;
  Qt::MouseButton m_held = Qt::NoButton;
};

constexpr SnapshotType kSnapshotTypes[4] = {SnapshotType::Bmp, SnapshotType::Jpg, SnapshotType::Gif,
                                             SnapshotType::Png};

}  // namespace

void TForm1::connectPreview() {
  PlayerEvents events;
  events.fileOpen = [this](int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight) {
    FFPlayerFileOpen(duration, frameWidth, frameHeight, screenWidth, screenHeight);
  };
  events.position = [this](int64_t pts) { FFPlayerPosition(pts); };
  events.state = [this](engine::TPlayState state) { FFPlayerState(state); };
  m_player.setEvents(std::move(events));

  bsSkinSlider1->installEventFilter(new SliderMouse(
      bsSkinSlider1, [this] { runGuarded([this] { bsSkinSlider1MouseDown(); }); },
      [this] { runGuarded([this] { bsSkinSlider1MouseUp(); }); }));
  connect(bsSkinSlider1, &QSlider::valueChanged, this, [this] { bsSkinSlider1Change(); });

  // The four picture types are one radio group; BMP is marked until the
  // settings are read at the first snapshot or settings click.
  auto* group = new QActionGroup(bsSkinPopupMenu2);
  group->setExclusive(true);
  const char* names[4] = {"BMP1", "JPG1", "GIF1", "PNG1"};
  for (int i = 0; i < 4; ++i) {
    QAction* item = bsSkinPopupMenu2->findChild<QAction*>(QLatin1String(names[i]));
    if (!item) continue;
    item->setCheckable(true);
    group->addAction(item);
    m_snapshotTypeItems[i] = item;
  }
  markSnapshotType(0);

  // The settings button's menu is also its context menu.
  bsSkinButton23->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bsSkinButton23, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { bsSkinPopupMenu2->popup(bsSkinButton23->mapToGlobal(at)); });
}

void TForm1::markSnapshotType(int type) {
  m_markedSnapshotType = type;
  if (QAction* item = m_snapshotTypeItems[type]) item->setChecked(true);
}

// ---------------------------------------------------------------- the player

void TForm1::Button31Click() {
  // The FFmpeg libraries are linked in: there is nothing to load first.
  m_previewPositionUs = 0;
  if (!m_player.open(T_Movie_PLayer_FileName, Panel6, true)) {
    const QString reason = m_player.lastErrMsg();
    if (!reason.isEmpty()) appendLog(reason);
  }
}

void TForm1::FFPlayerFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight, int& AScreenWidth,
                              int& AScreenHeight) {
  QString info = m_player.fileInfoText();
  while (info.endsWith(u'\n')) info.chop(1);
  appendLog(info);
  appendLog(qs(preview::fileOpenLogLine(ADuration, AFrameWidth, AFrameHeight)));
  if (Panel6) {
    AScreenWidth = Panel6->width();
    AScreenHeight = Panel6->height();
  } else if (const QScreen* desktop = QGuiApplication::primaryScreen()) {
    AScreenWidth = desktop->size().width();
    AScreenHeight = desktop->size().height();
  }
  FDuration = ADuration;
  bsSkinSlider1->setSingleStep(5);
  bsSkinSlider1->setMaximum(bsSkinSlider1->width());
  bsSkinSlider1->setValue(0);
}

void TForm1::FFPlayerPosition(int64_t APTS) {
  m_previewPositionUs = APTS;
  if (bsSkinSlider1_down_UP != QLatin1String("UP")) return;  // the user holds the thumb
  if (const std::optional<int> value = preview::sliderValueForPosition(APTS, FDuration, bsSkinSlider1->maximum()))
    bsSkinSlider1->setValue(*value);
}

void TForm1::FFPlayerState(engine::TPlayState AState) {
  appendLog(QString::fromLatin1(preview::playStateName(AState)));
  switch (AState) {
    case engine::psStop:
      Panel6->repaint();  // the plain background instead of the last picture
      break;
    case engine::psEnd:
      // The file rests at its start, paused.
      m_player.seek(0, engine::sfAny, false);
      m_player.pause();
      break;
    default: break;
  }
}

void TForm1::bsSkinSlider1MouseDown() {
  bsSkinSlider1_down_UP = QStringLiteral("Down");
  m_player.pause();
}

void TForm1::bsSkinSlider1MouseUp() {
  m_player.pause();
  // Before the first open the slider has no range and a file of unknown length
  // cannot be placed: no seek then, only the play on.
  if (const std::optional<int64_t> target =
          preview::sliderSeekTarget(FDuration, bsSkinSlider1->value(), bsSkinSlider1->maximum()))
    m_player.seek(*target, engine::sfNone, false);
  m_player.resume();
  bsSkinSlider1_down_UP = QStringLiteral("UP");
}

void TForm1::bsSkinSlider1Change() {}

void TForm1::bsSkinButton13Click() {
  m_player.resume();
  lvFiles->setFocus();
}

void TForm1::bsSkinButton14Click() {
  m_player.pause();
  lvFiles->setFocus();
}

void TForm1::bsSkinButton15Click() {
  if (selectedRow() < 0) return;
  try {
    m_player.stop(true);
    if (!m_player.open(T_Movie_PLayer_FileName, Panel6, true)) {
      const QString reason = m_player.lastErrMsg();
      if (!reason.isEmpty()) appendLog(reason);
    }
    lvFiles->setFocus();
  } catch (...) {
    m_player.stop(true);
  }
}

void TForm1::bsSkinButton16Click() {
  m_player.setMute(true);
  bsSkinButton20->setVisible(true);
  bsSkinButton16->setVisible(false);
}

void TForm1::bsSkinButton20Click() {
  m_player.setMute(false);
  bsSkinButton20->setVisible(false);
  bsSkinButton16->setVisible(true);
}

// ---------------------------------------------------------------- snapshots

void TForm1::bsSkinButton22Click() {
  const engine::TRgbImage picture = m_player.currentFrame();
  // Named after the file the picture comes from; the preview file name may
  // already name a file that was added but could not be opened.
  const std::string shown = m_player.isOpen() ? m_player.fileName() : T_Movie_PLayer_FileName;
  const preview::SnapshotResult result = preview::takeSnapshot(m_settings, picture, shown);
  if (!result.error.empty()) {
    showSnapshotError(m_dialogs, this, result.error);
    return;
  }
  markSnapshotType(static_cast<int>(result.type));
}

void TForm1::bsSkinButton23Click() {
  const preview::SnapshotTypeChoice type = preview::resolveSnapshotType(m_settings);
  if (!type.error.empty()) {
    showSnapshotError(m_dialogs, this, type.error);
    return;
  }
  markSnapshotType(static_cast<int>(type.type));
  bsSkinPopupMenu2->popup(bsSkinButton23->mapToGlobal(QPoint(0, bsSkinButton23->height())));
}

void TForm1::MenuItem1Click() {
  const preview::SnapshotFolder folder = preview::resolveSnapshotFolder(m_settings);
  if (!folder.error.empty() || !folder.createError.empty()) {
    showSnapshotError(m_dialogs, this, !folder.error.empty() ? folder.error : folder.createError);
    return;
  }
  const QString path = qs(folder.path);
  if (QFileInfo(path).isDir()) m_platform.openFolder(path);
}

void TForm1::MenuItem2Click() {
  // The folder dialog of the output folder, opened where it was left.
  m_dialogs.selectFolder(this, QStringLiteral(u"选择输出目录"), m_lastFolderChoice, [this](const QString& folder) {
    runGuarded([&] {
      if (folder.isEmpty()) return;
      m_lastFolderChoice = folder;
      std::string error;
      if (!preview::chooseSnapshotFolder(m_settings, folder.toStdString(), error) && !error.empty())
        showSnapshotError(m_dialogs, this, error);
    });
  });
}

void TForm1::chooseSnapshotType(int type) {
  const std::string error = preview::chooseSnapshotType(m_settings, kSnapshotTypes[type]);
  if (!error.empty()) {
    showSnapshotError(m_dialogs, this, error);
    markSnapshotType(m_markedSnapshotType);  // the mark stays on the type stored
    return;
  }
  markSnapshotType(type);
}

void TForm1::BMP1Click() { chooseSnapshotType(0); }
void TForm1::JPG1Click() { chooseSnapshotType(1); }
void TForm1::GIF1Click() { chooseSnapshotType(2); }
void TForm1::PNG1Click() { chooseSnapshotType(3); }

}  // namespace vantoro::app
