// Set-up shared by the benchmark programs: a temporary directory made the
// data drive, the program state reset around each run, notices answered,
// and the directory files of many entries in a shuffled order of arrival.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "addressbook/card_groups.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "storage/storage_support.h"
#include "support/flow.h"

namespace kem::bench {

// Notices would wait for a key; none is expected while a benchmark runs, so
// each is answered with Esc and counted, and a benchmark that saw one
// reports an error.
inline int notices_seen = 0;
inline void answer_notice() {
    if (bios_keys_waiting() > 0) return;
    if (test::row_text(45, 10, 27).find_first_not_of(' ') == std::string::npos) return;
    // "NOW SEARCHING !" stands there while a search runs; it is no notice.
    if (test::row_text(51, 8, 15) == "NOW SEARCHING !") return;
    ++notices_seen;
    push_bios_key(BiosKey{27, SCAN_ESC, 0});
}

// A temporary directory made the working directory for as long as it
// lives; the files of a kind are then opened by their bare names.  A
// benchmark that could not move there would time the wrong files, so a
// failed change of directory ends the program.
struct WorkingDir {
    test::TempDir dir;
    std::string old_cwd;
    WorkingDir() {
        char buf[4096];
        old_cwd = ::getcwd(buf, sizeof buf) ? buf : ".";
        if (::chdir(dir.path.c_str()) != 0) std::abort();
    }
    ~WorkingDir() {
        if (::chdir(old_cwd.c_str()) != 0) std::abort();
    }
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;
};

// The data drive of a benchmark on one kind: the program state reset, the
// kind made the current one (with its card groups for the business cards)
// and notices answered; at the end the kind's state is dropped.
struct DataDrive {
    WorkingDir drive;
    explicit DataDrive(int kind) {
        test::reset_for_test();
        sys.pump_hook = answer_notice;
        notices_seen = 0;
        prog.current_kind = static_cast<int16_t>(kind);
        if (kind == KIND_BUSINESS_CARD) init_card_groups();
    }
    ~DataDrive() {
        reset_kind_state();
        sys.pump_hook = nullptr;
    }
};

// Opens the pair of kind in the working directory and loads its index, as
// a mode start does.
inline void open_kind(int kind) {
    init_kind_state();
    select_kind_files(kind);
    open_kind_files();
    load_index();
}

// The records (in slot order) and index words of a directory of n entries
// whose order of arrival is shuffled, as a directory typed in over time
// is, so the sorted index visits the slots out of order.  text_of(k) is
// the entry at sorted position k.
struct ShuffledDirectory {
    std::vector<std::string> slots;
    std::vector<uint16_t> words;
};
template <typename TextOf>
ShuffledDirectory shuffled_directory(int n, TextOf text_of) {
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::mt19937 rng(15000);
    std::shuffle(order.begin(), order.end(), rng);
    ShuffledDirectory d;
    d.words.resize(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        int k = order[static_cast<size_t>(s)];
        d.slots.push_back(text_of(k));
        d.words[static_cast<size_t>(k)] = static_cast<uint16_t>(s + 1);
    }
    return d;
}

// A telephone directory of n entries in shuffled order of arrival: NAME,
// NUMBER and a two-line ADDRESS, sorted by the name's number.
inline ShuffledDirectory telephone_directory(int n) {
    return shuffled_directory(n, [](int k) {
        char text[160];
        std::snprintf(text, sizeof text, "NAME%05d%c0171 555 %04d%c%d HIGH STREET%cLONDON", k, FIELD_END, k % 10000,
                      FIELD_END, k % 300, LINE_BREAK);
        return std::string(text);
    });
}

// The two files of a telephone directory as the disk holds them.
struct DirectoryFiles {
    test::Bytes tel;
    test::Bytes tmk;
    explicit DirectoryFiles(const ShuffledDirectory& d)
        : tel(test::data_file_of(d.slots)), tmk(test::index_file_of(d.words)) {}
    explicit DirectoryFiles(int n) : DirectoryFiles(telephone_directory(n)) {}
    void write_to(const std::string& dir) const {
        test::write_file_bytes(dir + "/KEMTOOL.TEL", tel);
        test::write_file_bytes(dir + "/KEMTOOL.TMK", tmk);
    }
};

// The program in the real-time set-up a user has: the real clock, waits
// that sleep in poll(), no terminal drawn.  A failed transfer shows a link
// message; nobody is there to answer it, so Esc does.
inline void use_real_time() {
    test::reset_for_test();
    use_real_clock();
    sys.backend = Backend::TERMINAL;
    link_hooks.message_wait = [] { test::queue_keys("Esc"); };
}

}  // namespace kem::bench
