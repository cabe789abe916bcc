#pragma once
// The guided tour.

namespace mrw {

// True when the tour can ask its questions: standard input and standard output are both terminals.
bool wizardInteractive();

}  // namespace mrw
