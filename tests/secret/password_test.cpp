// The password's protected forms and the record behind the settings block
// of "KEM@SYS": what is written, what is accepted, and what a damaged
// record gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "screen/program_state.h"
#include "secret/password_form.h"
#include "secret/password_record.h"
#include "storage/storage_support.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using namespace kem::test;

// The scrambling key of the older form in these tests. It is separate from the key word stored in
// a record, which the tests set to values such as 0x33.
constexpr uint8_t LEGACY_KEY = 0x5A;

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The length is passed along with the bytes, so a typed text may hold control codes and needs no
// terminator.
bool matches(const StoredPassword& s, const std::string& typed, uint8_t key = LEGACY_KEY) {
    auto b = bytes_of(typed);
    return password_matches(s, b.data(), static_cast<int>(b.size()), key);
}

// The older form of a password, as a settings file of that form holds it.
std::vector<uint8_t> legacy_bytes(const std::string& password, uint8_t key = LEGACY_KEY) {
    auto plain = bytes_of(password);
    // Scrambling keeps the length, so the output has as many bytes as the password.
    std::vector<uint8_t> out(plain.size());
    legacy_password_form(plain.data(), static_cast<int>(plain.size()), key, out.data());
    return out;
}

std::string stored_text(const StoredPassword& s) {
    // Only the first length bytes belong to the stored form, so the text is cut there and not at a
    // terminator.
    return std::string(reinterpret_cast<const char*>(s.bytes.data()), static_cast<size_t>(s.length));
}

TEST(PasswordForm, TheHashedFormMatchesOnlyItsPasswordAndHoldsNoneOfIt) {
    StoredPassword a;
    auto pw = bytes_of("SESAME");
    ASSERT_EQ(hash_password(pw.data(), 6, a), 0);
    EXPECT_EQ(a.form, PasswordForm::HASHED);
    // The same limit bounds a typed password and a stored form, so a hash has to fit in it to be
    // accepted when the record is read.
    EXPECT_LE(a.length, PASSWORD_MAX);
    EXPECT_EQ(stored_text(a).substr(0, 3), "$y$");
    EXPECT_EQ(stored_text(a).find("SESAME"), std::string::npos);
    EXPECT_TRUE(matches(a, "SESAME"));
    // One wrong last letter, one letter too few, one too many, other case and a leading space: the
    // comparison neither trims nor folds case nor stops at a common prefix.
    for (const char* wrong : {"SESAMF", "SESAM", "SESAME1", "sesame", " SESAME"}) EXPECT_FALSE(matches(a, wrong)) << wrong;
    // A salt of its own each time: the same password hashes differently.
    StoredPassword b;
    ASSERT_EQ(hash_password(pw.data(), 6, b), 0);
    EXPECT_NE(stored_text(a), stored_text(b));
    EXPECT_TRUE(matches(b, "SESAME"));
    // What the hash is read back as from a file.
    StoredPassword read;
    // The bytes carry no tag for their form, so set_stored_form works it out from their content.
    // The key matters for telling whether they unscramble to a typable password.
    set_stored_form(read, a.bytes.data(), a.length, LEGACY_KEY);
    EXPECT_EQ(read.form, PasswordForm::HASHED);
    EXPECT_TRUE(matches(read, "SESAME"));
}

TEST(PasswordForm, OneHundredAndSixtyCharactersAreHashedWhole) {
    std::string longest(PASSWORD_MAX, 'K');
    // A last character unlike the rest shows whether the whole length enters the hash. A method
    // that cut its input short would also accept the variant ending in K.
    longest[PASSWORD_MAX - 1] = 'Z';
    auto pw = bytes_of(longest);
    StoredPassword s;
    ASSERT_EQ(hash_password(pw.data(), PASSWORD_MAX, s), 0);
    EXPECT_TRUE(matches(s, longest));
    EXPECT_FALSE(matches(s, longest.substr(0, PASSWORD_MAX - 1) + "K")) << "the last character counts";
    // Nothing longer is hashed.
    auto over = bytes_of(longest + "X");
    StoredPassword t;
    // One character over the limit is refused with -1, not shortened to fit.
    EXPECT_EQ(hash_password(over.data(), PASSWORD_MAX + 1, t), -1);
}

TEST(PasswordForm, TheOlderFormIsAcceptedUnderItsKey) {
    auto old = legacy_bytes("OPEN SESAME");
    StoredPassword s;
    set_stored_form(s, old.data(), static_cast<int>(old.size()), LEGACY_KEY);
    ASSERT_EQ(s.form, PasswordForm::LEGACY);
    EXPECT_TRUE(matches(s, "OPEN SESAME"));
    EXPECT_FALSE(matches(s, "OPEN SESAMF"));
    EXPECT_FALSE(matches(s, "OPEN SESAM"));
    EXPECT_FALSE(matches(s, "OPEN SESAME", LEGACY_KEY ^ 1)) << "another key unscrambles other bytes";
}

TEST(PasswordForm, FormsThatAreNeitherMatchNothing) {
    // A yescrypt result has 43 characters. The short case drops five of them and leaves 38, which
    // is no longer a whole hash.
    const std::string result(43, 'a');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PasswordForm form;
    };
    std::vector<uint8_t> control = legacy_bytes("AB");
    // Bytes that unscramble to a control code: no password typed them.
    std::vector<uint8_t> plain_control = {'A', 0x07, 'B'};
    // Starts as a copy merely to have the right size; the next call overwrites all three bytes.
    std::vector<uint8_t> scrambled(plain_control);
    legacy_password_form(plain_control.data(), 3, LEGACY_KEY, scrambled.data());
    const std::vector<Case> cases = {
        {"yescrypt", bytes_of("$y$j9T$salt$" + result), PasswordForm::HASHED},
        {"yescrypt without its result", bytes_of("$y$j9T$salt$"), PasswordForm::UNUSABLE},
        {"yescrypt cut short", bytes_of("$y$j9T$salt$" + result.substr(5)), PasswordForm::UNUSABLE},
        {"a stray letter in it", bytes_of("$y$j9T$sa!t$" + result), PasswordForm::UNUSABLE},
        {"another hash method", bytes_of("$6$salt$" + result), PasswordForm::UNUSABLE},
        {"bytes of no form", scrambled, PasswordForm::UNUSABLE},
        {"the older form", control, PasswordForm::LEGACY},
    };
    // The order of recognition shows here: bytes that begin like a hash but fail its layout are
    // unusable and do not fall back to the older form.
    for (const Case& c : cases) {
        StoredPassword s;
        set_stored_form(s, c.bytes.data(), static_cast<int>(c.bytes.size()), LEGACY_KEY);
        EXPECT_EQ(s.form, c.form) << c.what;
        if (c.form == PasswordForm::UNUSABLE) {
            // An unusable form must not open with its own raw bytes, nor with the text that would
            // scramble to it.
            EXPECT_FALSE(matches(s, std::string(c.bytes.begin(), c.bytes.end()))) << c.what;
            // The literal is split because a hex escape takes as many hex digits as follow: joined
            // up, the B would be read as part of the escape.
            EXPECT_FALSE(matches(s, "A\x07" "B")) << c.what;
        }
    }
}

// The difference sits in the last byte of one pair, and the shorter text is a prefix of the longer
// one, tried in both orders. Two empty ranges are equal whatever their pointers hold.
TEST(PasswordForm, SameBytesLooksAtLengthsAndEveryByte) {
    auto a = bytes_of("PASSWORD"), b = bytes_of("PASSWORE"), c = bytes_of("PASSWOR");
    EXPECT_TRUE(same_bytes(a.data(), 8, a.data(), 8));
    EXPECT_FALSE(same_bytes(a.data(), 8, b.data(), 8));
    EXPECT_FALSE(same_bytes(a.data(), 8, c.data(), 7));
    EXPECT_FALSE(same_bytes(c.data(), 7, a.data(), 8));
    EXPECT_TRUE(same_bytes(a.data(), 0, b.data(), 0));
}

// ------------------------------------------------------------ the record

class PasswordRecordTest : public StorageTest {
protected:
    std::string sys_path() const { return dir.file("KEM@SYS"); }
    void write_sys(const Bytes& b) { write_file_bytes(sys_path(), b); }
    // The ten bytes of the settings block: five words, low byte first, with port, frame and code
    // in the second, fourth and fifth.
    static Bytes block(uint8_t port = 2, uint8_t frame = 4, uint8_t code = 3) {
        return Bytes{4, 0, port, 0, 2, 0, frame, 0, code, 0};
    }
    // Puts a record behind the block: key word at offset 10, length word at 12, the form from 14.
    // The length is given apart from the bytes so that a case can state one that does not fit
    // them. No check byte is worked out: byte 13 is just the high half of the length.
    static Bytes with_record(uint8_t key, int length, const std::vector<uint8_t>& form) {
        Bytes b = block();
        b.push_back(key);
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(length & 0xFF));
        b.push_back(static_cast<uint8_t>(length >> 8));
        b.insert(b.end(), form.begin(), form.end());
        return b;
    }
};

TEST_F(PasswordRecordTest, WhatEachFileHoldsAsARecord) {
    const auto legacy = legacy_bytes("OPEN");
    StoredPassword hashed;
    auto pw = bytes_of("OPEN");
    ASSERT_EQ(hash_password(pw.data(), 4, hashed), 0);
    // Takes the used part of the buffer alone, as it would stand in a file.
    const std::vector<uint8_t> hash(hashed.bytes.begin(), hashed.bytes.begin() + hashed.length);
    struct Case {
        const char* what;
        bool exists;
        Bytes file;
        bool registered;
        PasswordForm form;
        bool damaged;
    };
    // Twelve bytes end right after the key word; the thirteenth is the low half of a length word
    // that stops there. The first counts as no record, the second as damage.
    Bytes twelve = block();
    twelve.push_back(0x33);
    twelve.push_back(0);
    Bytes thirteen = twelve;
    thirteen.push_back(4);
    // Fills the form column where no record is registered. The loop compares the form for
    // registered cases only, so it is not an expectation there.
    const auto U = PasswordForm::UNUSABLE;
    // No record and a damaged record are kept apart, though neither opens. The case above 160
    // really has its 200 bytes, so the limit and not the end of the file rejects it. A length of
    // 100h has a low byte of 0 and counts as no record.
    const std::vector<Case> cases = {
        {"no settings file", false, {}, false, U, false},
        {"the settings block alone", true, block(), false, U, false},
        {"a key word and no length", true, twelve, false, U, false},
        {"length 0", true, with_record(0x33, 0, {}), false, U, false},
        {"length 0 in the low byte, the high byte set", true, with_record(0x33, 0x100, {}), false, U, false},
        {"the older form", true, with_record(0x33, 4, legacy), true, PasswordForm::LEGACY, false},
        {"the hashed form", true, with_record(0x33, static_cast<int>(hash.size()), hash), true, PasswordForm::HASHED, false},
        {"half a length word", true, thirteen, false, U, true},
        {"a length that passes the end of the file", true, with_record(0x33, 20, legacy), false, U, true},
        {"a length above 160", true, with_record(0x33, 200, std::vector<uint8_t>(200, 'A')), false, U, true},
        {"an unknown hash", true, with_record(0x33, 12, bytes_of("$2b$10$abcde")), false, U, true},
    };
    for (const Case& c : cases) {
        ::unlink(sys_path().c_str());
        if (c.exists) write_sys(c.file);
        PasswordRecord r;
        read_password_record(r, LEGACY_KEY);
        EXPECT_EQ(r.registered, c.registered) << c.what;
        EXPECT_EQ(r.damaged, c.damaged) << c.what;
        if (c.registered) {
            EXPECT_EQ(r.stored.form, c.form) << c.what;
            EXPECT_EQ(r.area_key, 0x33) << c.what;
            EXPECT_TRUE(matches(r.stored, "OPEN")) << c.what;
        } else {
            // Whatever the reason for having no registration, the password that was meant must not
            // open it.
            EXPECT_FALSE(matches(r.stored, "OPEN")) << c.what;
        }
    }
}

TEST_F(PasswordRecordTest, AFileThatCannotBeReadIsDamagedAndOpensNothing) {
    write_sys(with_record(0x33, 4, legacy_bytes("OPEN")));
    // The plan counts calls from the start of the program run, so one more than the present count
    // hits the very next read. The file itself is valid, which leaves the read error as the sole
    // cause of damage.
    fault_plan.read_error_at = fault_plan.read_calls + 1;
    PasswordRecord r;
    read_password_record(r, LEGACY_KEY);
    EXPECT_FALSE(r.registered);
    EXPECT_TRUE(r.damaged);
    EXPECT_FALSE(matches(r.stored, "OPEN"));
}

TEST_F(PasswordRecordTest, AnyBitFlippedInTheKeyTheLengthOrTheHashIsDamage) {
    StoredPassword form;
    auto pw = bytes_of("OPEN");
    ASSERT_EQ(hash_password(pw.data(), 4, form), 0);
    ASSERT_EQ(write_password_record(0x33, form), 0);
    const Bytes sound = read_file_bytes(sys_path());
    // Offset 10 is the key, 12 the length, and the hash runs from 14 to the end. Bytes 11 and 13
    // are not flipped.
    std::vector<size_t> offsets = {10, 12};
    for (size_t i = 14; i < sound.size(); ++i) offsets.push_back(i);
    for (size_t at : offsets) {
        for (int bit = 0; bit < 8; ++bit) {
            // Every round starts from the intact copy, so exactly one bit differs. Many flips give
            // another valid letter, such as a to c with bit 1, and leave the hash well formed;
            // those must be noticed too.
            Bytes b = sound;
            b[at] = static_cast<uint8_t>(b[at] ^ (1 << bit));
            write_sys(b);
            PasswordRecord r;
            read_password_record(r, LEGACY_KEY);
            EXPECT_TRUE(r.damaged && !r.registered) << "byte " << at << " bit " << bit;
        }
    }
    // The record as written opens with its password.
    write_sys(sound);
    PasswordRecord r;
    read_password_record(r, LEGACY_KEY);
    EXPECT_TRUE(r.registered && !r.damaged);
    EXPECT_EQ(r.area_key, 0x33);
    EXPECT_TRUE(matches(r.stored, "OPEN"));
}

TEST_F(PasswordRecordTest, WritingKeepsTheSettingsBlockAndNothingOfTheOldRecord) {
    // An older record longer than the new one: none of it may stay behind.
    const std::string long_password(150, 'P');
    // The old file is 14 + 150 = 164 bytes long, so a shorter hash written over it without cutting
    // the file would leave some of the old form at the end.
    write_sys(with_record(0x33, 150, legacy_bytes(long_password)));
    StoredPassword form;
    auto pw = bytes_of("NEW");
    ASSERT_EQ(hash_password(pw.data(), 3, form), 0);
    ASSERT_EQ(write_password_record(0x44, form), 0);
    Bytes b = read_file_bytes(sys_path());
    // The exact size shows that the file ends with the new form.
    ASSERT_EQ(b.size(), 14u + static_cast<size_t>(form.length));
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), block());
    EXPECT_EQ(b[10], 0x44);
    EXPECT_EQ(b[11], 0);
    EXPECT_EQ(b[12], form.length);
    // Older records have 0 in this byte, being the high half of a length below 256.
    EXPECT_NE(b[13], 0) << "the check byte";
    EXPECT_EQ(std::string(b.begin() + 14, b.end()), stored_text(form));
    PasswordRecord r;
    read_password_record(r, LEGACY_KEY);
    EXPECT_TRUE(matches(r.stored, "NEW"));
    EXPECT_FALSE(matches(r.stored, long_password));
}

TEST_F(PasswordRecordTest, AMissingFileIsMadeWithTheSettingsInUse) {
    // With no file to take a block from, the block is built from these values: they appear at
    // offsets 2, 6 and 8. The 5 differs from the default of block(), so a fixed block would not
    // pass.
    settings.com_port = 2;
    settings.time_frame = 4;
    settings.char_code = 5;
    StoredPassword form;
    auto pw = bytes_of("NEW");
    ASSERT_EQ(hash_password(pw.data(), 3, form), 0);
    ASSERT_EQ(write_password_record(0x01, form), 0);
    Bytes b = read_file_bytes(sys_path());
    // Stops the test before the iterators below could run past a short file.
    ASSERT_GE(b.size(), 14u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), (Bytes{4, 0, 2, 0, 2, 0, 4, 0, 5, 0}));
}

TEST_F(PasswordRecordTest, AFullDiskLeavesTheFileAsItWas) {
    StoredPassword form;
    auto pw = bytes_of("NEW");
    ASSERT_EQ(hash_password(pw.data(), 3, form), 0);
    // No file before: none after.
    fault_plan.disk_full_from = fault_plan.write_calls + 1;
    EXPECT_EQ(write_password_record(0x01, form), -1);
    EXPECT_FALSE(file_exists(sys_path()));
    reset_fault_plan();
    // The second round starts from an existing record, with the fault plan reset so that the
    // failure can be armed afresh.
    const Bytes before = with_record(0x33, 4, legacy_bytes("OPEN"));
    write_sys(before);
    fault_plan.disk_full_from = fault_plan.write_calls + 1;
    EXPECT_EQ(write_password_record(0x01, form), -1);
    // The old file has to survive byte for byte, so that the earlier password keeps working after
    // a failed change.
    EXPECT_EQ(read_file_bytes(sys_path()), before);
}

}  // namespace
}  // namespace kem
