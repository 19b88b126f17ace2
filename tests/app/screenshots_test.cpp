// The README's pictures.  Disabled in normal runs; `make screenshots` runs
// them and writes docs/screenshots/.
#include <gtest/gtest.h>

#include <string>

#include "screen/png_writer.h"
#include "screen/program_state.h"
#include "support/flow.h"

namespace kem {
namespace {

void shoot(const std::string& script, const char* name, bool pass_banner = true) {
    test::TempDir dir;
    if (pass_banner)
        test::run_keys(dir.path, script);
    else
        test::run_program(dir.path, {}, script);
    std::string path = std::string(KEM_SOURCE_DIR) + "/docs/screenshots/" + name;
    ASSERT_EQ(write_screen_png(path.c_str(), prog.display_type), 0) << path;
}

TEST(Screenshots, DISABLED_Write) {
    shoot("", "banner.png", false);
    shoot("", "main-frame.png");
    const std::string three = "F1 F2 'MILLER, ANNA' F3 '0171 555 0100' F4 'BAKER, JOHN' F3 '030 1234 567' F4 "
                              "'SMITH, CLARE' F3 '089 98 76 54' F4 F2";
    shoot(three + " S-Down", "telephone.png");
    shoot(three + " 'B'", "telephone-search.png");
}

}  // namespace
}  // namespace kem
