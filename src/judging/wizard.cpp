/*
 * Tests both standard streams; redirecting either one makes the answer false.
 */
#include "judging/wizard.hpp"

#include <unistd.h>

#include "platform/console.hpp"

namespace mrw {

bool wizardInteractive() { return platform::isTerminal(STDIN_FILENO) && platform::isTerminal(STDOUT_FILENO); }

}  // namespace mrw
