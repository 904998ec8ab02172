// The conversion run: start, stop, pause and resume, the engine's progress and
// task ends, and what happens when the batch is over.

#include "tform1.h"

namespace vantoro::app {

void TForm1::bsSkinButton2Click() {}
void TForm1::bsSkinButton10Click() {}
void TForm1::bsSkinButton11Click() {}
void TForm1::bsSkinButton12Click() {}

}  // namespace vantoro::app
