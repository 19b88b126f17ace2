/*
 * Passes the arguments to kemtool_main and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return kem::kemtool_main(argc, argv); }
