#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/code_pages.h"
#include "platform/terminfo_query.h"
#include "platform/utf8.h"

namespace kem {

namespace {

constexpr uint8_t ESC = 0x1b;
// Longer than any key sequence a terminal sends; past it the bytes are
// garbage and are dropped rather than kept waiting.
constexpr size_t MAX_PENDING = 32;

constexpr BiosKey ext(uint8_t scan, uint8_t shift = 0) { return BiosKey{0, scan, shift}; }

// What a BIOS reports for a special key with the modifiers held.  Shift
// keeps the scan code and sets the shift bit (the program looks at the
// bit); Ctrl and Alt have scan codes of their own, which the program
// ignores as "other extended keys".
struct SpecialKey {
    uint8_t plain, ctrl, alt;
    uint8_t shifted;  // scan with Shift (F-keys have their own), else plain
};

enum SpecialIndex {
    K_UP, K_DOWN, K_LEFT, K_RIGHT, K_HOME, K_END, K_PGUP, K_PGDN, K_INS, K_DEL,
    K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12,
    K_COUNT
};

constexpr std::array<SpecialKey, K_COUNT> SPECIAL = {{
    {SCAN_UP, 141, 152, SCAN_UP},
    {SCAN_DOWN, 145, 160, SCAN_DOWN},
    {SCAN_LEFT, 115, 155, SCAN_LEFT},
    {SCAN_RIGHT, 116, 157, SCAN_RIGHT},
    {SCAN_HOME, 119, 151, SCAN_HOME},
    {SCAN_END, 117, 159, SCAN_END},
    {SCAN_PGUP, 132, 153, SCAN_PGUP},
    {SCAN_PGDN, 118, 161, SCAN_PGDN},
    {SCAN_INS, 146, 162, SCAN_INS},
    {SCAN_DEL, 147, 163, SCAN_DEL},
    {59, 94, 104, 84}, {60, 95, 105, 85}, {61, 96, 106, 86}, {62, 97, 107, 87},
    {63, 98, 108, 88}, {64, 99, 109, 89}, {65, 100, 110, 90}, {66, 101, 111, 91},
    {67, 102, 112, 92}, {68, 103, 113, 93},
    {133, 137, 139, 135}, {134, 138, 140, 136},
}};

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
BiosKey special_key(SpecialIndex k, int modifier) {
    const SpecialKey& s = SPECIAL[k];
    int m = modifier > 1 ? modifier - 1 : 0;
    uint8_t shift = 0;
    if (m & 1) shift |= SHIFT_LEFT;
    if (m & 2) shift |= SHIFT_ALT;
    if (m & 4) shift |= SHIFT_CTRL;
    if (m & 2) return ext(s.alt, shift);
    if (m & 4) return ext(s.ctrl, shift);
    if (m & 1) return ext(s.shifted, shift);
    return ext(s.plain, 0);
}

// PC scan codes of the US layout for the printable characters, and
// whether the character needs Shift there.
struct PrintableScan {
    uint8_t scan;
    bool shifted;
};

constexpr PrintableScan printable_scan(uint8_t c) {
    constexpr const char* row_letters = "qwertyuiopasdfghjklzxcvbnm";
    constexpr uint8_t letter_scan[26] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                         33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
    if (c >= 'a' && c <= 'z') {
        for (int i = 0; i < 26; ++i)
            if (row_letters[i] == c) return {letter_scan[i], false};
    }
    if (c >= 'A' && c <= 'Z') return {printable_scan(static_cast<uint8_t>(c + 32)).scan, true};
    if (c >= '1' && c <= '9') return {static_cast<uint8_t>(c - '1' + 2), false};
    switch (c) {
        case '0': return {11, false};
        case ' ': return {57, false};
        case '`': return {41, false};  case '~': return {41, true};
        case '!': return {2, true};    case '@': return {3, true};
        case '#': return {4, true};    case '$': return {5, true};
        case '%': return {6, true};    case '^': return {7, true};
        case '&': return {8, true};    case '*': return {9, true};
        case '(': return {10, true};   case ')': return {11, true};
        case '-': return {12, false};  case '_': return {12, true};
        case '=': return {13, false};  case '+': return {13, true};
        case '[': return {26, false};  case '{': return {26, true};
        case ']': return {27, false};  case '}': return {27, true};
        case ';': return {39, false};  case ':': return {39, true};
        case '\'': return {40, false}; case '"': return {40, true};
        case '\\': return {43, false}; case '|': return {43, true};
        case ',': return {51, false};  case '<': return {51, true};
        case '.': return {52, false};  case '>': return {52, true};
        case '/': return {53, false};  case '?': return {53, true};
        default: return {0, false};
    }
}

// A byte that is a key by itself (everything but Esc and UTF-8).
BiosKey single_byte_key(uint8_t b) {
    switch (b) {
        case 0x0d: return BiosKey{13, SCAN_ENTER, 0};
        case 0x09: return BiosKey{9, SCAN_TAB, 0};
        case 0x08:
        case 0x7f: return BiosKey{8, SCAN_BACKSPACE, 0};
        case 0x00: return BiosKey{0, 3, SHIFT_CTRL};  // Ctrl+@ (Ctrl+2)
        case 0x1c: return BiosKey{b, 43, SHIFT_CTRL};  // Ctrl+backslash
        case 0x1d: return BiosKey{b, 27, SHIFT_CTRL};  // Ctrl+]
        case 0x1e: return BiosKey{b, 7, SHIFT_CTRL | SHIFT_LEFT};   // Ctrl+^
        case 0x1f: return BiosKey{b, 12, SHIFT_CTRL | SHIFT_LEFT};  // Ctrl+_
        default: break;
    }
    if (b < 0x20) {
        // Ctrl+letter: the letter's scan code and the Ctrl bit, so Ctrl+D,
        // Ctrl+E, Ctrl+F and Ctrl+R are the move keys.
        return BiosKey{b, printable_scan(static_cast<uint8_t>(b + 0x60)).scan, SHIFT_CTRL};
    }
    PrintableScan p = printable_scan(b);
    return BiosKey{b, p.scan, p.shifted ? static_cast<uint8_t>(SHIFT_LEFT) : static_cast<uint8_t>(0)};
}

void add_sequence(KeyDecoder& d, const std::string& bytes, BiosKey key) {
    // Only escape sequences belong in the table: single bytes are decoded
    // by value, and a terminfo entry such as kbs=^? must not shadow that.
    if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != ESC) return;
    for (const KeySequence& s : d.sequences)
        if (s.bytes == bytes) return;  // the first source wins: terminfo before the xterm forms
    d.sequences.push_back(KeySequence{bytes, key});
}

void add_terminfo_keys(KeyDecoder& d, const char* term) {
    if (!term || !*term) return;
    struct Cap {
        const char* name;
        BiosKey key;
    };
    const Cap caps[] = {
        {"kf1", ext(59)}, {"kf2", ext(60)}, {"kf3", ext(61)}, {"kf4", ext(62)}, {"kf5", ext(63)},
        {"kf6", ext(64)}, {"kf7", ext(65)}, {"kf8", ext(66)}, {"kf9", ext(67)}, {"kf10", ext(68)},
        {"kf11", ext(133)}, {"kf12", ext(134)},
        {"kf13", ext(SCAN_SHIFT_F1, SHIFT_LEFT)},
        {"kcuu1", ext(SCAN_UP)}, {"kcud1", ext(SCAN_DOWN)}, {"kcub1", ext(SCAN_LEFT)}, {"kcuf1", ext(SCAN_RIGHT)},
        {"kri", ext(SCAN_UP, SHIFT_LEFT)}, {"kind", ext(SCAN_DOWN, SHIFT_LEFT)},
        {"kPRV", ext(SCAN_PGUP, SHIFT_LEFT)}, {"kNXT", ext(SCAN_PGDN, SHIFT_LEFT)},
        {"kpp", ext(SCAN_PGUP)}, {"knp", ext(SCAN_PGDN)},
        {"khome", ext(SCAN_HOME)}, {"kend", ext(SCAN_END)},
        {"kich1", ext(SCAN_INS)}, {"kdch1", ext(SCAN_DEL)},
        {"kcbt", ext(SCAN_TAB, SHIFT_LEFT)},
    };
    std::vector<const char*> names;
    for (const Cap& c : caps) names.push_back(c.name);
    TerminfoCaps found;
    if (terminfo_read(term, names, found) != 0) return;
    for (size_t i = 0; i < names.size(); ++i) add_sequence(d, found.strings[i], caps[i].key);
}

// The forms xterm, tmux, screen, rxvt and the Linux console send whatever
// their terminfo entry says, in both cursor-key modes, with the xterm
// modifier parameter for Shift, Alt and Ctrl.
void add_xterm_keys(KeyDecoder& d) {
    const std::string csi = "\x1b[";
    const std::string ss3 = "\x1bO";
    struct Letter {
        char final;
        SpecialIndex key;
    };
    const Letter letters[] = {
        {'A', K_UP}, {'B', K_DOWN}, {'C', K_RIGHT}, {'D', K_LEFT}, {'H', K_HOME}, {'F', K_END},
        {'P', K_F1}, {'Q', K_F2}, {'R', K_F3}, {'S', K_F4},
    };
    for (const Letter& l : letters) {
        add_sequence(d, ss3 + l.final, special_key(l.key, 1));
        // CSI P..S are F1-F4 only with a modifier; bare they would clash
        // with nothing a keyboard sends, so they are taken as well.
        add_sequence(d, csi + l.final, special_key(l.key, 1));
        for (int m = 2; m <= 8; ++m) {
            add_sequence(d, csi + "1;" + std::to_string(m) + l.final, special_key(l.key, m));
            // Older xterms put the modifier into the SS3 form.
            add_sequence(d, ss3 + std::to_string(m) + l.final, special_key(l.key, m));
        }
    }
    struct Tilde {
        int number;
        SpecialIndex key;
    };
    const Tilde tildes[] = {
        {1, K_HOME}, {2, K_INS}, {3, K_DEL}, {4, K_END}, {5, K_PGUP}, {6, K_PGDN}, {7, K_HOME}, {8, K_END},
        {11, K_F1}, {12, K_F2}, {13, K_F3}, {14, K_F4}, {15, K_F5},
        {17, K_F6}, {18, K_F7}, {19, K_F8}, {20, K_F9}, {21, K_F10}, {23, K_F11}, {24, K_F12},
    };
    for (const Tilde& t : tildes) {
        std::string n = std::to_string(t.number);
        add_sequence(d, csi + n + "~", special_key(t.key, 1));
        for (int m = 2; m <= 8; ++m)
            add_sequence(d, csi + n + ";" + std::to_string(m) + "~", special_key(t.key, m));
    }
    // The Linux console: F1-F5 as CSI [ A..E, Shift+F1-F8 as CSI 25~..34~.
    const char linux_f[] = {'A', 'B', 'C', 'D', 'E'};
    for (int i = 0; i < 5; ++i)
        add_sequence(d, csi + "[" + linux_f[i], special_key(static_cast<SpecialIndex>(K_F1 + i), 1));
    const int linux_shift_f[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        add_sequence(d, csi + std::to_string(linux_shift_f[i]) + "~",
                      special_key(static_cast<SpecialIndex>(K_F1 + i), 2));
    // Shift+Tab: CSI Z, and Esc Tab on the Linux console.
    add_sequence(d, csi + "Z", ext(SCAN_TAB, SHIFT_LEFT));
    add_sequence(d, "\x1b\t", ext(SCAN_TAB, SHIFT_LEFT));
    // rxvt's shifted arrows.
    add_sequence(d, csi + "a", special_key(K_UP, 2));
    add_sequence(d, csi + "b", special_key(K_DOWN, 2));
    add_sequence(d, csi + "c", special_key(K_RIGHT, 2));
    add_sequence(d, csi + "d", special_key(K_LEFT, 2));
    // The numeric keypad in application mode, left on by an earlier program.
    add_sequence(d, ss3 + "M", BiosKey{13, SCAN_ENTER, 0});
    const char* keypad = "jklmnopqrstuvwxy";
    const char* keypad_chars = "*+,-./0123456789";
    for (int i = 0; keypad[i]; ++i) add_sequence(d, ss3 + keypad[i], single_byte_key(static_cast<uint8_t>(keypad_chars[i])));
}

bool is_sequence_prefix(const KeyDecoder& d, const std::string& p, const KeySequence*& exact) {
    bool prefix = false;
    exact = nullptr;
    for (const KeySequence& s : d.sequences) {
        if (s.bytes.size() < p.size() || s.bytes.compare(0, p.size(), p) != 0) continue;
        if (s.bytes.size() == p.size())
            exact = &s;
        else
            prefix = true;
    }
    return prefix;
}

// Whether the unknown escape sequence in p is over, by the syntax of
// control sequences: CSI and SS3 end with a final byte, an Esc with an
// intermediate byte ends with the next non-intermediate, and Esc with
// anything else (an Alt combination) is two bytes long.
bool escape_complete(const std::string& p) {
    if (p.size() < 2) return false;
    auto second = static_cast<uint8_t>(p[1]);
    auto last = static_cast<uint8_t>(p.back());
    if (second == '[') {
        if (p.size() >= 3 && p[2] == '[') return p.size() >= 4;  // Linux console F-keys
        return p.size() >= 3 && last >= 0x40 && last <= 0x7e;
    }
    if (second == 'O') return p.size() >= 3 && last >= 0x40 && last <= 0x7e;
    if (second >= 0x20 && second <= 0x2f) return p.size() >= 3 && last >= 0x30 && last <= 0x7e;
    if (second >= 0x80) return p.size() >= 1 + utf8_length(second);  // Alt with a UTF-8 character
    return true;
}

// Whether b cannot continue the escape sequence in p (a control byte or
// the start of a new sequence inside CSI, say): p is then abandoned.
bool breaks_sequence(const std::string& p, uint8_t b) {
    if (p.size() < 2) return b == ESC;
    auto second = static_cast<uint8_t>(p[1]);
    if (second >= 0x80) return (b & 0xc0) != 0x80;
    return b < 0x20 || b >= 0x7f;
}

// A character beyond ASCII comes as the keys of its code page bytes, or of
// its plain form ("L" for Ł), or "?".
void emit_utf8(KeyDecoder& d, const std::string& ch, std::vector<BiosKey>& out) {
    std::string bytes;
    TextCounts counts;
    convert_text(d.converter, reinterpret_cast<const uint8_t*>(ch.data()), ch.size(), bytes, counts);
    for (char c : bytes) out.push_back(BiosKey{static_cast<uint8_t>(c), 0, 0});
}

void start_pending(KeyDecoder& d, uint8_t b, int64_t now_ms) {
    d.pending.assign(1, static_cast<char>(b));
    d.pending_since_ms = now_ms;
}

void feed_byte(KeyDecoder& d, uint8_t b, int64_t now_ms, std::vector<BiosKey>& out) {
    if (!d.pending.empty() && static_cast<uint8_t>(d.pending[0]) == ESC) {
        if (breaks_sequence(d.pending, b)) {
            // Esc Esc: the first was a lone Esc.  Otherwise the broken
            // sequence is dropped, unless it is a complete key itself.
            const KeySequence* exact = nullptr;
            is_sequence_prefix(d, d.pending, exact);
            if (d.pending.size() == 1)
                out.push_back(BiosKey{27, SCAN_ESC, 0});
            else if (exact)
                out.push_back(exact->key);
            d.pending.clear();
            // falls through to decode b afresh
        } else {
            d.pending.push_back(static_cast<char>(b));
            d.pending_since_ms = now_ms;
            const KeySequence* exact = nullptr;
            bool prefix = is_sequence_prefix(d, d.pending, exact);
            if (prefix) return;  // wait for the rest (or the Esc delay)
            if (exact) {
                out.push_back(exact->key);
                d.pending.clear();
            } else if (escape_complete(d.pending)) {
                d.pending.clear();  // unknown: swallowed whole
            } else if (d.pending.size() >= MAX_PENDING) {
                // Garbage: keep only the introducer and a parameter byte no
                // key uses, so the rest is swallowed up to the final byte
                // instead of arriving as typed characters.
                auto second = static_cast<uint8_t>(d.pending[1]);
                if (second == '[' || second == 'O') {
                    d.pending.resize(2);
                    d.pending.push_back(':');
                } else {
                    d.pending.clear();
                }
            }
            return;
        }
    } else if (!d.pending.empty()) {
        // Inside a UTF-8 character.
        if ((b & 0xc0) == 0x80) {
            d.pending.push_back(static_cast<char>(b));
            d.pending_since_ms = now_ms;
            if (d.pending.size() == utf8_length(static_cast<uint8_t>(d.pending[0]))) {
                emit_utf8(d, d.pending, out);
                d.pending.clear();
            }
            return;
        }
        d.pending.clear();  // a broken character is dropped; b starts afresh
    }

    if (b == ESC) {
        start_pending(d, b, now_ms);
    } else if (b >= 0x80) {
        if (utf8_length(b) > 0) start_pending(d, b, now_ms);
        // a stray continuation byte or an invalid lead byte is dropped
    } else {
        out.push_back(single_byte_key(b));
    }
}

}  // namespace

void key_decoder_init(KeyDecoder& d, const char* term) {
    key_decoder_free(d);
    d.sequences.clear();
    d.pending.clear();
    d.pending_since_ms = 0;
    if (!term) term = std::getenv("TERM");
    add_terminfo_keys(d, term);
    add_xterm_keys(d);
    std::stable_sort(d.sequences.begin(), d.sequences.end(),
                     [](const KeySequence& a, const KeySequence& b) { return a.bytes.size() > b.bytes.size(); });
    key_decoder_set_code_page(d, d.code_page);
}

void key_decoder_free(KeyDecoder& d) { text_converter_close(d.converter); }

void key_decoder_set_code_page(KeyDecoder& d, int code_page, const CharTargets* targets) {
    if (code_page != 850 && code_page != 860 && code_page != 863 && code_page != 865) code_page = 437;
    d.code_page = code_page;
    if (targets) d.targets = *targets;
    text_converter_open(d.converter, code_page, d.targets);
}

void key_decoder_feed(KeyDecoder& d, const uint8_t* bytes, size_t count, int64_t now_ms, std::vector<BiosKey>& out) {
    // Bytes that were left waiting longer than the Esc delay belong to an
    // earlier key press, not to the bytes arriving now.
    key_decoder_flush(d, now_ms, out);
    for (size_t i = 0; i < count; ++i) feed_byte(d, bytes[i], now_ms, out);
}

void key_decoder_flush(KeyDecoder& d, int64_t now_ms, std::vector<BiosKey>& out) {
    if (d.pending.empty() || now_ms - d.pending_since_ms < ESC_DELAY_MS) return;
    if (static_cast<uint8_t>(d.pending[0]) == ESC) {
        const KeySequence* exact = nullptr;
        is_sequence_prefix(d, d.pending, exact);
        if (d.pending.size() == 1)
            out.push_back(BiosKey{27, SCAN_ESC, 0});
        else if (exact)
            out.push_back(exact->key);
        // anything else is an unfinished unknown sequence: dropped
    }
    d.pending.clear();
}

bool key_decoder_pending(const KeyDecoder& d) { return !d.pending.empty(); }

int key_decoder_timeout_ms(const KeyDecoder& d, int64_t now_ms) {
    if (d.pending.empty()) return -1;
    int64_t left = d.pending_since_ms + ESC_DELAY_MS - now_ms;
    return left < 1 ? 1 : static_cast<int>(left);
}

}  // namespace kem
