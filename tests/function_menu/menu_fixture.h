// Shared fixture of the FUNCTION menu tests: a fresh program state on the
// headless screen, and an open telephone or business card pair in a
// temporary directory reached as drive T:.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "addressbook/entry_text.h"
#include "platform/dos_files.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/flow.h"

namespace kem::test {

// Entry texts are given with "|" for FIELD_END and "/" for LINE_BREAK
// (entry_text, shown_text).
class MenuTest : public ::testing::Test {
protected:
    TempDir dir;
    int notices = 0;
    static inline MenuTest* self = nullptr;

    void SetUp() override {
        reset_for_test();
        ::setenv("KEM_DRIVE_T", dir.path.c_str(), 1);
        // A name without a drive lands in the test's own directory, not in
        // the working directory that the tests running beside it share
        // (FILE CHANGE locks the directory it moves to).
        dos.home_dir = dir.path;
        self = this;
        message_hooks.notice_closed = [] { ++self->notices; };
        prog.key_bar_state = 2;
    }
    void TearDown() override {
        ::unsetenv("KEM_DRIVE_T");
        dos.home_dir.clear();
    }

    void open_pair(int kind) {
        prog.current_kind = static_cast<int16_t>(kind);
        init_card_groups();
        init_kind_state();
        if (kind == KIND_TELEPHONE)
            set_kind_files(kind, "T:KEMTOOL.TEL", "T:KEMTOOL.TMK");
        else
            set_kind_files(kind, "T:KEMTOOL.BSI", "T:KEMTOOL.BMK");
        ASSERT_GE(open_kind_files(), 0);
        ASSERT_EQ(load_index(), 0);
    }
    int store(const std::string& s, uint16_t mark = 0) {
        EntryText t = entry_text(s);
        int pos = -1;
        int r = store_entry(kind_state.kind, t.data(), -1, mark, pos);
        return r == STORE_OK ? pos : r;
    }
    // The texts of the open kind in index order.
    std::vector<std::string> texts() {
        std::vector<std::string> v;
        for (int i = 0; i < kind_state.entry_count; ++i) v.push_back(shown_text(entry_at_position(i)));
        return v;
    }
    // Positions whose word carries group_head_bit.
    std::vector<int> heads() {
        std::vector<int> v;
        for (int i = 0; i < kind_state.entry_count; ++i)
            if (index_word(i) & group_head_bit) v.push_back(i);
        return v;
    }
    // The heads the EMPLOYER runs call for.
    std::vector<int> expected_heads() {
        std::vector<int> v;
        EntryText prev{};
        for (int i = 0; i < kind_state.entry_count; ++i) {
            const uint8_t* t = entry_at_position(i);
            if (i == 0 || compare_entries(t, 0, prev.data()) != 0) v.push_back(i);
            std::copy(t, t + RECORD_SIZE, prev.begin());
        }
        return v;
    }
    // Whether the index is in EMPLOYER order.
    bool employer_sorted() {
        EntryText prev{};
        for (int i = 0; i < kind_state.entry_count; ++i) {
            const uint8_t* t = entry_at_position(i);
            if (i > 0 && compare_entries(prev.data(), 0, t) > 0) return false;
            std::copy(t, t + RECORD_SIZE, prev.begin());
        }
        return true;
    }
};

}  // namespace kem::test
