/*
 * Hands the process arguments to mrwMain and returns its result as exit code.
 */
#include "cli/mode.hpp"

int main(int argc, char** argv) { return mrw::mrwMain(argc, argv); }
