// Shared by the secret area's tests: settings files with a password record
// built from the format, secret pairs under a key, and the texts a run
// showed on its way (a box shown during a pause is gone when it ends).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "secret/password_form.h"
#include "secret/secret_state.h"
#include "storage/storage_support.h"
#include "support/flow.h"

namespace kem::test {

// The settings block of a file written by keminst: COM2, 8-20:00, code 3.
inline Bytes settings_block() { return Bytes{4, 0, 2, 0, 2, 0, 4, 0, 3, 0}; }

inline Bytes settings_with_record(uint8_t key, int length, const Bytes& form) {
    Bytes b = settings_block();
    b.insert(b.end(), {key, 0, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)});
    b.insert(b.end(), form.begin(), form.end());
    return b;
}

// A settings file whose password is in the older form.
inline Bytes legacy_settings(const std::string& password, uint8_t key, uint8_t legacy_key = DEFAULT_LEGACY_KEY) {
    Bytes form(password.size());
    legacy_password_form(reinterpret_cast<const uint8_t*>(password.data()), static_cast<int>(password.size()),
                         legacy_key, form.data());
    return settings_with_record(key, static_cast<int>(form.size()), form);
}

// The secret telephone pair holding entries (slot order = list order).
inline void write_secret_telephone(const TempDir& dir, const std::vector<std::string>& texts, uint8_t key) {
    std::vector<uint16_t> words;
    for (size_t i = 0; i < texts.size(); ++i) words.push_back(static_cast<uint16_t>(i + 1));
    write_file_bytes(dir.file("HKN@OSM.TEL"), data_file_of(texts, true, key));
    write_file_bytes(dir.file("HKN@OSM.TMK"), index_file_of(words));
}

// Texts watched for while a run goes on.
struct Watch {
    int col;
    int row;
    std::string text;
    bool seen = false;
};
inline std::vector<Watch>& watches() {
    static std::vector<Watch> w;
    return w;
}
// Called at every pump: anything else a test wants done then.
inline std::function<void()>& on_pump() {
    static std::function<void()> f;
    return f;
}
inline void look_at_screen() {
    for (Watch& w : watches())
        if (!w.seen && row_text(w.col, w.row, static_cast<int>(w.text.size())) == w.text) w.seen = true;
    if (on_pump()) on_pump()();
}
inline bool seen(const std::string& text) {
    for (const Watch& w : watches())
        if (w.text == text) return w.seen;
    return false;
}

// Runs kemtool in dir past the banner, watching for the texts.
inline FlowResult run_watching(const TempDir& dir, const std::string& keys, std::vector<Watch> watch = {},
                               std::function<void()> pump = {}) {
    watches() = std::move(watch);
    on_pump() = std::move(pump);
    FlowResult r = run_program(dir.path, {}, "Enter " + keys, [] { sys.pump_hook = look_at_screen; });
    on_pump() = nullptr;
    return r;
}

// Tab text columns: TEL 42, BUSI 48, MEMO 54, SCHE 60, CALE 66, SEC 72.
inline bool tab_shown(int kind) { return is_reverse(42 + (kind - 1) * 6, 1); }

inline std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace kem::test
