// keminst: writes the machine settings of kemtool into "KEM@SYS".
#include <cstdio>

#include "installer/installer.h"

int main(int argc, char** argv) {
    kem::inst.sink = stdout;
    kem::inst.use_terminal = true;
    return kem::keminst_run(argc, argv);
}
