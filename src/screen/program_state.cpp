/*
 * Holds the program-wide state and settings and builds the file names kept in them. The names get
 * their defaults before main runs, and build_file_names later replaces only the ten data and index
 * names.
 */
#include "screen/program_state.h"

#include <cstdio>
#include <cstring>

namespace kem {

ProgramState prog;
Settings settings;

// Data and index extensions alternate, so kind k has its pair at 2k - 2 and 2k - 1; the secret set
// uses the first eight.
const char* const DATA_FILE_EXTENSIONS[10] = {"TEL", "TMK", "BSI", "BMK", "MEM", "MMK", "SCH", "SMK", "CAL", "CDM"};
const char* const SECRET_BASE_NAME = "HKN@OSM";

void reset_program_state() {
    prog = ProgramState{};
    settings = Settings{};
    for (int i = 0; i < 10; ++i)
        std::snprintf(prog.file_names[static_cast<size_t>(i)].data(), FILE_NAME_SIZE, "KEMTOOL.%s", DATA_FILE_EXTENSIONS[i]);
    std::snprintf(prog.settings_name.data(), SHORT_NAME_SIZE, "KEM@SYS");
    for (int i = 0; i < 8; ++i)
        std::snprintf(prog.secret_names[static_cast<size_t>(i)].data(), SHORT_NAME_SIZE, "%s.%s", SECRET_BASE_NAME, DATA_FILE_EXTENSIONS[i]);
    std::snprintf(prog.disk_test_name.data(), SHORT_NAME_SIZE, "@@@@0");
}

void build_file_names(const char* base_path) {
    for (int i = 0; i < 10; ++i) {
        // Cut to fit, as every name buffer of the program is.
        auto& name = prog.file_names[static_cast<size_t>(i)];
        // A base path of up to 29 characters keeps its whole extension: 29 + 4 + the ending zero
        // fill the 34 bytes.
        std::snprintf(name.data(), name.size(), "%s.%s", base_path, DATA_FILE_EXTENSIONS[i]);
    }
}

bool request_transfer(int answer) {
    if (answer == COMM_TRANSMIT_ALL) prog.transmit_all_request = 1;
    if (answer == COMM_RECEIVE) prog.receive_request = 1;
    return answer == COMM_TRANSMIT_ALL || answer == COMM_RECEIVE;
}

namespace {
struct InitNames {
    InitNames() { reset_program_state(); }
} init_names;
}  // namespace

}  // namespace kem
