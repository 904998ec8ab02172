#pragma once
// The three windows of a run, created in their fixed order.

#include <QPointer>

#include <memory>

#include "tform1.h"
#include "tform2.h"
#include "tform5.h"

namespace vantoro::app {

struct Windows {
  std::unique_ptr<TForm1> form1;
  QPointer<TForm2> form2;  // owned by form1
  QPointer<TForm5> form5;  // owned by form1
};

// Main window, about box, options dialog. Settings that cannot be written do
// not stop this; see Settings::takeStartupWriteFailure.
Windows createWindows(Settings& settings, Platform& platform, Dialogs& dialogs, Player& player,
                      engine::MediaEngine& engine);

}  // namespace vantoro::app
