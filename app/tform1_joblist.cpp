// The job list's commands: adding files, removing, emptying, moving, renaming,
// and the selection that brings a row's choices back into the lists.

#include "tform1.h"

namespace vantoro::app {

void TForm1::btnAddClick() {}
void TForm1::Button8Click() {}
void TForm1::N21Click() {}
void TForm1::N2222Click() { Button8Click(); }
void TForm1::N3331Click() { N21Click(); }
void TForm1::bsSkinButton3Click() {}
void TForm1::bsSkinButton4Click() {}
void TForm1::bsSkinButton7Click() {}
void TForm1::bsSkinButton8Click() {}
void TForm1::N26Click() { bsSkinButton21Click(); }
void TForm1::bsSkinButton21Click() {}

}  // namespace vantoro::app
