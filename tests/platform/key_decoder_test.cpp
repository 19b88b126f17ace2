// The key decoder against the bytes real terminals send.  The byte strings
// are those xterm sends in both cursor-key modes and those tmux sends to
// its panes (captured from tmux 3.3 with `send-keys`), whatever terminfo
// entry the program was started under.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace kem {
namespace {

struct Decoder {
    KeyDecoder d;
    explicit Decoder(const char* term, int code_page = 437) {
        d.code_page = code_page;
        key_decoder_init(d, term);
    }
    ~Decoder() { key_decoder_free(d); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    std::vector<BiosKey> feed(const std::string& bytes, int64_t now) {
        std::vector<BiosKey> out;
        key_decoder_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, out);
        return out;
    }
    std::vector<BiosKey> flush(int64_t now) {
        std::vector<BiosKey> out;
        key_decoder_flush(d, now, out);
        return out;
    }
};

std::string show(const std::vector<BiosKey>& keys) {
    std::string s;
    for (const BiosKey& k : keys)
        s += "(" + std::to_string(k.ch) + "," + std::to_string(k.scan) + "," + std::to_string(k.shift) + ")";
    return s.empty() ? "nothing" : s;
}

constexpr uint8_t S = SHIFT_LEFT;
constexpr uint8_t C = SHIFT_CTRL;
constexpr uint8_t A = SHIFT_ALT;

struct KeyCase {
    const char* name;
    std::string bytes;
    BiosKey key;
};

const BiosKey F[11] = {{}, {0, 59, 0}, {0, 60, 0}, {0, 61, 0}, {0, 62, 0}, {0, 63, 0},
                       {0, 64, 0}, {0, 65, 0}, {0, 66, 0}, {0, 67, 0}, {0, 68, 0}};
const BiosKey UP{0, 72, 0}, DOWN{0, 80, 0}, LEFT{0, 75, 0}, RIGHT{0, 77, 0};
const BiosKey HOME{0, 71, 0}, END{0, 79, 0}, PGUP{0, 73, 0}, PGDN{0, 81, 0}, INS{0, 82, 0}, DEL{0, 83, 0};

// Keys whose bytes are the same on every terminal here.
const std::vector<KeyCase> COMMON = {
    {"F1", "\x1bOP", F[1]}, {"F2", "\x1bOQ", F[2]}, {"F3", "\x1bOR", F[3]}, {"F4", "\x1bOS", F[4]},
    {"F5", "\x1b[15~", F[5]}, {"F6", "\x1b[17~", F[6]}, {"F7", "\x1b[18~", F[7]}, {"F8", "\x1b[19~", F[8]},
    {"F9", "\x1b[20~", F[9]}, {"F10", "\x1b[21~", F[10]},
    {"S-F1", "\x1b[1;2P", {0, 84, S}},
    {"S-F5", "\x1b[15;2~", {0, 88, S}},
    {"C-F1", "\x1b[1;5P", {0, 94, C}},
    {"Up normal", "\x1b[A", UP}, {"Down normal", "\x1b[B", DOWN},
    {"Right normal", "\x1b[C", RIGHT}, {"Left normal", "\x1b[D", LEFT},
    {"Up application", "\x1bOA", UP}, {"Down application", "\x1bOB", DOWN},
    {"Right application", "\x1bOC", RIGHT}, {"Left application", "\x1bOD", LEFT},
    {"S-Up", "\x1b[1;2A", {0, 72, S}}, {"S-Down", "\x1b[1;2B", {0, 80, S}},
    {"S-Left", "\x1b[1;2D", {0, 75, S}}, {"S-Right", "\x1b[1;2C", {0, 77, S}},
    {"C-Up", "\x1b[1;5A", {0, 141, C}}, {"M-Up", "\x1b[1;3A", {0, 152, A}},
    {"C-S-Down", "\x1b[1;6B", {0, 145, C | S}},
    {"PgUp", "\x1b[5~", PGUP}, {"PgDn", "\x1b[6~", PGDN},
    {"S-PgUp", "\x1b[5;2~", {0, 73, S}}, {"S-PgDn", "\x1b[6;2~", {0, 81, S}},
    {"C-PgUp", "\x1b[5;5~", {0, 132, C}},
    {"Ins", "\x1b[2~", INS}, {"Del", "\x1b[3~", DEL}, {"S-Ins", "\x1b[2;2~", {0, 82, S}},
    {"S-Home", "\x1b[1;2H", {0, 71, S}}, {"S-End", "\x1b[1;2F", {0, 79, S}},
    {"S-Tab", "\x1b[Z", {0, 15, S}},
    {"Enter", "\r", {13, 28, 0}}, {"Tab", "\t", {9, 15, 0}},
    {"Backspace DEL", "\x7f", {8, 14, 0}}, {"Backspace ^H", "\x08", {8, 14, 0}},
    {"C-D", "\x04", {4, 32, C}}, {"C-E", "\x05", {5, 18, C}}, {"C-F", "\x06", {6, 33, C}},
    {"C-R", "\x12", {18, 19, C}},
    {"C-A", "\x01", {1, 30, C}}, {"C-K", "\x0b", {11, 37, C}}, {"C-P", "\x10", {16, 25, C}},
    {"C-J", "\n", {10, 36, C}}, {"C-Space", std::string(1, '\0'), {0, 3, C}},
    {"a", "a", {'a', 30, 0}}, {"A", "A", {'A', 30, S}}, {"1", "1", {'1', 2, 0}},
    {"space", " ", {' ', 57, 0}}, {"underscore", "_", {'_', 12, S}}, {"grave", "`", {'`', 41, 0}},
    {"Keypad Enter application", "\x1bOM", {13, 28, 0}}, {"Keypad 1 application", "\x1bOq", {'1', 2, 0}},
};

// Home and End: xterm sends CSI H / CSI F (SS3 H / SS3 F in application
// mode), tmux CSI 1~ and CSI 4~.
const std::vector<KeyCase> XTERM_ONLY = {
    {"Home normal", "\x1b[H", HOME}, {"End normal", "\x1b[F", END},
    {"Home application", "\x1bOH", HOME}, {"End application", "\x1bOF", END},
};
const std::vector<KeyCase> TMUX_ONLY = {
    {"Home", "\x1b[1~", HOME}, {"End", "\x1b[4~", END},
};

void expect_keys(const char* term, const std::vector<KeyCase>& cases) {
    Decoder dec(term);
    int64_t t = 1000;
    for (const KeyCase& c : cases) {
        // A complete sequence is a key at once, without the Esc delay.
        std::vector<BiosKey> got = dec.feed(c.bytes, t);
        EXPECT_EQ(show(got), show({c.key})) << term << " " << c.name;
        EXPECT_FALSE(key_decoder_pending(dec.d)) << term << " " << c.name;
        t += 1000;
        EXPECT_EQ(show(dec.flush(t)), "nothing") << term << " " << c.name;
    }
}

TEST(KeyDecoder, KeysOfXterm) {
    for (const char* term : {"xterm", "xterm-256color"}) {
        expect_keys(term, COMMON);
        expect_keys(term, XTERM_ONLY);
    }
}

TEST(KeyDecoder, KeysOfTmux) {
    // With TERM=screen the entry lacks the shifted keys and Shift+F1; the
    // decoder knows them anyway.
    for (const char* term : {"tmux-256color", "screen"}) {
        expect_keys(term, COMMON);
        expect_keys(term, TMUX_ONLY);
    }
}

TEST(KeyDecoder, KeysOfOtherTerminals) {
    expect_keys("linux", {{"F1", "\x1b[[A", F[1]}, {"F5", "\x1b[[E", F[5]}, {"S-F1", "\x1b[25~", {0, 84, S}},
                          {"S-Tab", "\x1b\t", {0, 15, S}}, {"Home", "\x1b[1~", HOME}});
    expect_keys("rxvt", {{"F1", "\x1b[11~", F[1]}, {"Home", "\x1b[7~", HOME}, {"End", "\x1b[8~", END},
                         {"S-Up", "\x1b[a", {0, 72, S}}, {"S-Down", "\x1b[b", {0, 80, S}}});
    // An entry whose keys no xterm form covers: only terminfo knows them.
    expect_keys("vt52", {{"Up", "\x1b" "A", UP}, {"Left", "\x1b" "D", LEFT}});
    // Without terminfo the same bytes are Alt+A and Alt+D, which give nothing.
    Decoder xterm("xterm");
    EXPECT_EQ(show(xterm.feed("\x1b" "A\x1b" "D", 0)), "nothing");
}

TEST(KeyDecoder, UnknownTermStillHasXtermKeys) {
    expect_keys("no-such-terminal", {{"S-Down", "\x1b[1;2B", {0, 80, S}}, {"F10", "\x1b[21~", F[10]}});
}

TEST(KeyDecoder, SequencesInOneReadAndSplitAcrossReads) {
    Decoder dec("xterm-256color");
    EXPECT_EQ(show(dec.feed("\x1b[1;2Bx\x1bOP\r", 0)), show({{0, 80, S}, {'x', 45, 0}, F[1], {13, 28, 0}}));
    // A sequence cut by the read: nothing until it is complete.
    EXPECT_EQ(show(dec.feed("\x1b[1;", 100)), "nothing");
    EXPECT_TRUE(key_decoder_pending(dec.d));
    EXPECT_EQ(show(dec.feed("2Ay", 110)), show({{0, 72, S}, {'y', 21, 0}}));
    EXPECT_EQ(show(dec.feed("\x1b", 200)), "nothing");
    EXPECT_EQ(show(dec.feed("[6;2~", 210)), show({{0, 81, S}}));
}

TEST(KeyDecoder, LoneEscAfterTheDelay) {
    Decoder dec("xterm");
    EXPECT_EQ(show(dec.feed("\x1b", 1000)), "nothing");
    EXPECT_TRUE(key_decoder_pending(dec.d));
    EXPECT_EQ(key_decoder_timeout_ms(dec.d, 1010), ESC_DELAY_MS - 10);
    EXPECT_EQ(show(dec.flush(1000 + ESC_DELAY_MS - 1)), "nothing");
    EXPECT_EQ(show(dec.flush(1000 + ESC_DELAY_MS)), show({{27, 1, 0}}));
    EXPECT_FALSE(key_decoder_pending(dec.d));
    EXPECT_EQ(key_decoder_timeout_ms(dec.d, 2000), -1);

    // Esc twice: the first is a key as soon as the second arrives.
    EXPECT_EQ(show(dec.feed("\x1b\x1b", 3000)), show({{27, 1, 0}}));
    EXPECT_EQ(show(dec.flush(3000 + ESC_DELAY_MS)), show({{27, 1, 0}}));

    // Bytes after a timed-out Esc are a new key, even when the caller did
    // not flush in between.
    EXPECT_EQ(show(dec.feed("\x1b", 4000)), "nothing");
    EXPECT_EQ(show(dec.feed("\x1bOA", 4100)), show({{27, 1, 0}, UP}));
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    Decoder dec("xterm");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"unknown tilde key", "\x1b[99~"},
        {"device attributes reply", "\x1b[?64;1;2c"},
        {"Alt+x", "\x1bx"},
        {"Alt+O (prefix of SS3), then time-out", "\x1bO"},
        {"Alt+[ (prefix of CSI), then time-out", "\x1b["},
        {"unfinished CSI, then time-out", "\x1b[12;"},
        {"Linux F-key form with an unknown letter", "\x1b[[Z"},
        {"Alt+Enter", "\x1b\r"},
        {"Alt with a UTF-8 letter", "\x1b\xc3\xa9"},
        {"endless parameters", "\x1b[" + std::string(200, '1') + "~"},
    };
    int64_t t = 0;
    for (const Case& c : cases) {
        std::vector<BiosKey> got = dec.feed(c.bytes, t);
        std::vector<BiosKey> late = dec.flush(t + ESC_DELAY_MS);
        got.insert(got.end(), late.begin(), late.end());
        EXPECT_EQ(show(got), "nothing") << c.name;
        EXPECT_FALSE(key_decoder_pending(dec.d)) << c.name;
        // The decoder is back in step: the next key is intact.
        EXPECT_EQ(show(dec.feed("z", t + 100)), show({{'z', 44, 0}})) << c.name;
        t += 1000;
    }
    // A control byte inside a sequence abandons it and counts by itself.
    EXPECT_EQ(show(dec.feed("\x1b[1\r", t)), show({{13, 28, 0}}));
}

TEST(KeyDecoder, Utf8ToTheCodePage) {
    struct Case {
        int code_page;
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {437, "e acute", "\xc3\xa9", show({{130, 0, 0}})},
        {850, "e acute", "\xc3\xa9", show({{130, 0, 0}})},
        // What the code page lacks comes as its plain form, else "?".
        {437, "euro sign, not in the code page", "\xe2\x82\xac", show({{'E', 0, 0}, {'U', 0, 0}, {'R', 0, 0}})},
        {850, "o slash", "\xc3\xb8", show({{155, 0, 0}})},
        {865, "o slash", "\xc3\xb8", show({{155, 0, 0}})},
        {437, "o slash, not in the code page", "\xc3\xb8", show({{'o', 0, 0}})},
        {860, "a tilde", "\xc3\xa3", show({{132, 0, 0}})},
        {863, "E grave", "\xc3\x88", show({{145, 0, 0}})},
        {437, "box drawing", "\xe2\x94\x80", show({{196, 0, 0}})},
        {437, "stray continuation byte", "\xa9", "nothing"},
        {437, "invalid lead byte", "\xff", "nothing"},
        {437, "lead byte cut by an ASCII letter", "\xc3q", show({{'q', 16, 0}})},
        {437, "overlong encoding", "\xc0\xaf", "nothing"},
        {437, "four-byte character", "\xf0\x9f\x98\x80", show({{'?', 0, 0}})},
    };
    for (const Case& c : cases) {
        Decoder dec("xterm", c.code_page);
        std::vector<BiosKey> got = dec.feed(c.bytes, 0);
        std::vector<BiosKey> late = dec.flush(ESC_DELAY_MS);
        got.insert(got.end(), late.begin(), late.end());
        EXPECT_EQ(show(got), c.expected) << c.code_page << " " << c.name;
    }
}

TEST(KeyDecoder, Utf8SplitAcrossReadsAndCodePageChange) {
    Decoder dec("xterm");
    EXPECT_EQ(show(dec.feed("\xc3", 0)), "nothing");
    EXPECT_EQ(show(dec.feed("\xa9", 5)), show({{130, 0, 0}}));
    key_decoder_set_code_page(dec.d, 865);
    EXPECT_EQ(show(dec.feed("\xc3\xb8", 10)), show({{155, 0, 0}}));
    // An unknown code page falls back to 437, where o slash is missing.
    key_decoder_set_code_page(dec.d, 1252);
    EXPECT_EQ(dec.d.code_page, 437);
    EXPECT_EQ(show(dec.feed("\xc3\xb8\xc3\xa9", 20)), show({{'o', 0, 0}, {130, 0, 0}}));
    // The keyboard table's own letters come first: a byte it blanks is no
    // key, and the plain form comes instead.
    CharTargets targets = identity_char_targets();
    targets.of_byte[0x9B] = 0;  // the cent sign of 437
    key_decoder_set_code_page(dec.d, 437, &targets);
    EXPECT_EQ(show(dec.feed("\xc2\xa2", 30)), show({{'c', 0, 0}}));
}

}  // namespace
}  // namespace kem
