// Whether the secret files on the disk belong to the registration, and
// their removal when a new password is registered.
#include <gtest/gtest.h>

#include "screen/program_state.h"
#include "secret/area_files.h"
#include "storage/storage_support.h"

namespace kem {
namespace {

using namespace kem::test;

// The key the check is asked about, and one that stands for another registration.
constexpr uint8_t KEY = 0x3C;
constexpr uint8_t OTHER_KEY = 0xC3;

class AreaFilesTest : public StorageTest {
protected:
    void put(const char* name, const Bytes& b) { write_file_bytes(dir.file(name), b); }
};

// A pair is judged by the key found at the end its index gives, so the cases vary the index count,
// the key and which files are present.
TEST_F(AreaFilesTest, EachPairMustCarryTheKeyInItsEndSlot) {
    const Bytes two = data_file_of({"ANNA", "BERT"}, true, KEY);
    const Bytes two_words = index_file_of({1, 2});
    Bytes stale_tail = two;  // slots behind the end marker do not count
    append(stale_tail, disk_record("OLD", true, KEY).data(), RECORD_SIZE);
    // A crash in the middle of a save: the index names three entries, the
    // marker still stands behind the first two.
    Bytes between = two;
    append(between, disk_record("CARL", true, KEY).data(), RECORD_SIZE);
    // Lists the files present for one case; the rest of the eight are absent. The field ok is the
    // answer expected for KEY.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> files;
        bool ok;
    };
    // Half a pair passes whatever its key, as the lone data file with OTHER_KEY shows. A complete
    // pair needs KEY, and one foreign pair among good ones is enough to refuse. A pair of zeros
    // with an empty index passes, while an empty pair marked with OTHER_KEY does not.
    const std::vector<Case> cases = {
        {"no secret file", {}, true},
        {"an index without its data file", {{"HKN@OSM.TMK", two_words}}, true},
        {"a data file without its index", {{"HKN@OSM.TEL", data_file_of({"A"}, true, OTHER_KEY)}}, true},
        {"a pair of the key", {{"HKN@OSM.TEL", two}, {"HKN@OSM.TMK", two_words}}, true},
        {"stale slots behind the end", {{"HKN@OSM.TEL", stale_tail}, {"HKN@OSM.TMK", two_words}}, true},
        {"the end marker before the last save", {{"HKN@OSM.TEL", between}, {"HKN@OSM.TMK", index_file_of({1, 2, 3})}}, true},
        {"a pair of another key",
         {{"HKN@OSM.TEL", data_file_of({"ANNA", "BERT"}, true, OTHER_KEY)}, {"HKN@OSM.TMK", two_words}}, false},
        {"one of four pairs of another key",
         {{"HKN@OSM.TEL", two}, {"HKN@OSM.TMK", two_words},
          {"HKN@OSM.SCH", data_file_of({"X"}, true, OTHER_KEY)}, {"HKN@OSM.SMK", schedule_index_of({ScheduleEntry{{1, 1, 1}, 1}})}},
         false},
        {"a pair made and never written", {{"HKN@OSM.MEM", Bytes(768, 0)}, {"HKN@OSM.MMK", index_file_of({})}}, true},
        {"an empty pair of another key",
         {{"HKN@OSM.MEM", data_file_of({}, true, OTHER_KEY)}, {"HKN@OSM.MMK", index_file_of({})}}, false},
        {"a data file shorter than its index says", {{"HKN@OSM.BSI", data_file_of({"A"}, true, OTHER_KEY)},
                                                     {"HKN@OSM.BMK", index_file_of({1, 2, 3, 4})}}, false},
    };
    for (const Case& c : cases) {
        // Files left by the case before would otherwise complete a pair in this one.
        for (const auto& n : prog.secret_names) ::unlink(dir.file(n.data()).c_str());
        for (const auto& f : c.files) put(f.first, f.second);
        EXPECT_EQ(check_area_files(KEY), c.ok) << c.what;
    }
}

TEST_F(AreaFilesTest, ANewRegistrationRemovesAllEightFiles) {
    // Ten bytes make no valid data or index file: the removal must go by name and not by content.
    for (const auto& n : prog.secret_names) put(n.data(), Bytes(10, 1));
    // This name is not in prog.secret_names, so it shows that the removal does not reach beyond
    // that table.
    put("KEMTOOL.TEL", Bytes(768, 0));
    delete_area_files();
    for (const auto& n : prog.secret_names) EXPECT_FALSE(file_exists(dir.file(n.data()))) << n.data();
    EXPECT_TRUE(file_exists(dir.file("KEMTOOL.TEL"))) << "the open area's files stay";
}

}  // namespace
}  // namespace kem
