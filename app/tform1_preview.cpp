// The preview group: playing the selected row's file, the slider, mute, and
// snapshots of the picture shown.

#include <QPoint>
#include <QSlider>
#include <QToolButton>
#include <QMenu>
#include <QTableWidget>

#include "player.h"
#include "tform1.h"

namespace vantoro::app {

void TForm1::Button31Click() {
  if (T_Movie_PLayer_FileName.isEmpty()) return;
  m_player.open(T_Movie_PLayer_FileName, Panel6, true);
}

void TForm1::bsSkinButton13Click() {
  m_player.resume();
  lvFiles->setFocus();
}

void TForm1::bsSkinButton14Click() {
  m_player.pause();
  lvFiles->setFocus();
}

void TForm1::bsSkinButton15Click() {
  m_player.stop(true);
  bsSkinSlider1->setValue(0);
  if (!T_Movie_PLayer_FileName.isEmpty()) m_player.open(T_Movie_PLayer_FileName, Panel6, true);
  lvFiles->setFocus();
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

void TForm1::bsSkinButton22Click() {}
void TForm1::bsSkinButton23Click() { snapshotMenu->popup(bsSkinButton23->mapToGlobal(QPoint(0, bsSkinButton23->height()))); }
void TForm1::MenuItem1Click() {}
void TForm1::MenuItem2Click() {}
void TForm1::BMP1Click() {}
void TForm1::JPG1Click() {}
void TForm1::GIF1Click() {}
void TForm1::PNG1Click() {}

}  // namespace vantoro::app
