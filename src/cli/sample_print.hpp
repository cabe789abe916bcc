#pragma once
#include "projects/project.hpp"

namespace mrw {

// The pairing warnings of a synchronisation, on standard output.
void printPairWarnings(const project& p, const sampleSyncResult& r);

}  // namespace mrw
