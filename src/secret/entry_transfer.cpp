#include "secret/entry_transfer.h"

#include <array>
#include <cstring>

#include "addressbook/entry_store.h"
#include "comm/received_store.h"
#include "function_menu/entry_delete.h"
#include "schedule/item_entry.h"
#include "schedule/schedule_items.h"
#include "schedule/schedule_state.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "secret/password_entry.h"
#include "secret/secret_area.h"
#include "secret/secret_screens.h"
#include "secret/secret_state.h"
#include "storage/entry_ids.h"
#include "storage/record_files.h"

namespace kem {

namespace {

bool pair_open() { return kind_state.data_handle >= 0 && kind_state.index_handle >= 0; }

// The entry being moved as its own area held it, and as the other area
// stored it.
struct MovedEntry {
    int kind = 0;
    std::array<uint8_t, RECORD_SIZE> text{};
    std::array<uint8_t, RECORD_SIZE> stored{};
    uint16_t mark = 0;                                 // address book kinds: mark_bit
    std::array<uint8_t, SCHEDULE_KEY_SIZE> entry{};    // schedule: bytes 0-9 of its index entry
    ScheduleItem item{};                               // schedule: the item to store
    std::string uid;                                   // its identity, which the copy takes over
};

int text_bytes(const uint8_t* r) {
    int n = 0;
    while (n < RECORD_SIZE && r[n] != TEXT_END && r[n] != 0) ++n;
    return n;
}

bool same_text(const uint8_t* record, const uint8_t* text) {
    if (!record) return false;
    int n = text_bytes(text);
    return text_bytes(record) == n && std::memcmp(record, text, static_cast<size_t>(n)) == 0;
}

const uint8_t* record_at(int kind, int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return nullptr;
    int number = kind == KIND_SCHEDULE ? entry_slot(schedule_entry(pos)) + 1 : index_record_number(index_word(pos));
    return number >= 1 ? record_ptr(number - 1) : nullptr;
}

// Whether the entry at pos of the open pair is the one being moved, as
// text (the source's or the stored one) holds it.
bool entry_is(const MovedEntry& m, int pos, const uint8_t* text) {
    const uint8_t* r = record_at(m.kind, pos);
    if (!r) return false;
    if (m.kind == KIND_SCHEDULE) {
        if (std::memcmp(schedule_entry(pos), m.entry.data(), SCHEDULE_KEY_SIZE) != 0) return false;
    } else if ((index_word(pos) & mark_bit) != m.mark) {
        return false;
    }
    return same_text(r, text);
}

// pos when it holds the entry, else where the open pair has it, -1 nowhere.
int find_entry(const MovedEntry& m, int pos, const uint8_t* text) {
    if (entry_is(m, pos, text)) return pos;
    for (int i = 0; i < kind_state.entry_count; ++i)
        if (entry_is(m, i, text)) return i;
    return -1;
}

// The copy the other area's pair holds now, its stored form kept in m:
// where the store put it, else the entry of the source's text, else the
// record appended behind the count entries there were.  -1 when none is.
int find_copy(MovedEntry& m, int stored_at, int count_before) {
    int at = stored_at >= 0 ? find_entry(m, stored_at, m.stored.data()) : -1;
    if (at < 0) at = find_entry(m, -1, m.text.data());
    for (int i = 0; at < 0 && i < kind_state.entry_count; ++i) {
        int number = m.kind == KIND_SCHEDULE ? entry_slot(schedule_entry(i)) + 1 : index_record_number(index_word(i));
        if (number == count_before + 1) at = i;
    }
    if (const uint8_t* r = record_at(m.kind, at)) std::memcpy(m.stored.data(), r, RECORD_SIZE);
    return at;
}

bool take_entry(int kind, int pos, MovedEntry& m) {
    m.kind = kind;
    const uint8_t* r = record_at(kind, pos);
    if (!r) return false;
    m.uid = entry_uid(pos);
    std::memcpy(m.text.data(), r, RECORD_SIZE);
    if (kind == KIND_SCHEDULE) {
        const uint8_t* e = schedule_entry(pos);
        std::memcpy(m.entry.data(), e, SCHEDULE_KEY_SIZE);
        read_schedule_item(pos, m.item);
        m.item.date = entry_date(e);
        // A term item keeps its own FROM date, whatever date is shown.
        m.item.from_entered = m.item.term;
    } else {
        m.mark = static_cast<uint16_t>(index_word(pos) & mark_bit);
    }
    return true;
}

// The new entry of the other area; its index position, -1 when it was
// not stored (the store has told why).
int store_copy(MovedEntry& m) {
    int position = -1;
    // The entry stays the same one in the other area.
    give_next_entry_uid(m.uid);
    bool stored = false;
    if (m.kind == KIND_SCHEDULE) {
        ScheduleItem item = m.item;
        stored = store_received_schedule_item(item, 1, position) == RECEIVED_STORED;
    } else {
        std::array<uint8_t, RECORD_SIZE> text = m.text;
        stored = store_received_entry(m.kind, text.data(), m.mark, position) == STORE_OK;
    }
    give_next_entry_uid("");
    if (!stored) return -1;
    if (const uint8_t* r = record_at(m.kind, position)) std::memcpy(m.stored.data(), r, RECORD_SIZE);
    return position;
}

void remove_entry(int kind, int pos) {
    if (kind == KIND_SCHEDULE)
        delete_schedule_item(pos);
    else
        delete_current_entry(pos);
}

// The pair of kind in one area, the pair open before saved and closed.
void open_area_pair(int kind, bool secret_area, uint8_t key) {
    close_open_pair();
    set_area(secret_area, key);
    init_kind_state();
    select_kind_files(kind);
    open_kind_files();
    if (pair_open()) load_index();
}

// Whatever the steps before left in memory goes to the disk (or, when it
// cannot, memory is read back from the disk): the count is then the one
// the disk holds.  -1 without an open pair.
int settled_count() {
    if (!pair_open()) return -1;
    flush_kind();
    return pair_open() ? kind_state.entry_count : -1;
}

}  // namespace

int move_to_other_area(int kind, int pos, unsigned char key, bool& moved) {
    moved = false;
    const bool from_secret = kind_state.secret_set_active != 0;
    MovedEntry m;
    if (!take_entry(kind, pos, m)) return TRANSFER_NO_ENTRY;
    const int16_t short_before = kind_state.space_short;

    // The copy into the other area.
    open_area_pair(kind, !from_secret, key);
    int before = pair_open() ? kind_state.entry_count : -1;
    int copy_at = -1;
    // A disk without the room for the pair's files: the other area may
    // have none yet, and then they could not even be made.
    if (kind_state.space_short)
        notice_box(NOTICE_DISK_FULL);
    else if (before >= 0)
        copy_at = store_copy(m);
    // A store told as failed may still have reached the disk (a save that
    // went through when it was tried again): what the count says counts.
    const bool copied = before >= 0 && settled_count() == before + 1;
    if (copied) copy_at = find_copy(m, copy_at, before);

    int result = TRANSFER_NO_ENTRY;
    if (!copied) {
        open_area_pair(kind, from_secret, key);
        result = find_entry(m, pos, m.text.data());
    } else {
        // The original out of its own area.
        open_area_pair(kind, from_secret, key);
        int at = find_entry(m, pos, m.text.data());
        int count = pair_open() ? kind_state.entry_count : -1;
        if (at >= 0) remove_entry(kind, at);
        bool removed = at >= 0 && count >= 0 && settled_count() == count - 1;
        if (removed) {
            open_area_pair(kind, !from_secret, key);
            moved = true;
            result = find_entry(m, copy_at, m.stored.data());
        } else {
            // It could not be taken out: the copy goes again.
            open_area_pair(kind, !from_secret, key);
            int copy = find_entry(m, copy_at, m.stored.data());
            if (copy >= 0) remove_entry(kind, copy);
            settled_count();
            open_area_pair(kind, from_secret, key);
            result = find_entry(m, at >= 0 ? at : pos, m.text.data());
        }
    }
    kind_state.space_short = short_before;
    return result >= 0 ? result : TRANSFER_NO_ENTRY;
}

namespace {

// The questions before a move to the secret area: the password (or a first
// registration) and "TRANSFER ?".  True with key set when the move goes on.
bool confirm_to_secret(uint8_t& key) {
    draw_secret_box("TRANSFER TO SECRET AREA", 32);
    PasswordRecord record;
    read_password_record(record, secret.legacy_key);
    if (record.registered) {
        if (check_password(record) != PASSWORD_TYPED) return false;
        show_transfer_password_ok();
        key = record.area_key;
    } else {
        if (register_password(key) != PASSWORD_TYPED) return false;
        show_transfer_registered();
    }
    return ask_transfer_to_secret();
}

int transfer(int kind, int pos, bool& moved) {
    moved = false;
    if (pos < 0 || pos >= kind_state.entry_count) return TRANSFER_ABANDONED;
    const bool from_secret = kind_state.secret_set_active != 0;
    uint8_t key = kind_state.area_key;
    bool go = from_secret ? ask_transfer_to_open(kind == KIND_TELEPHONE || kind == KIND_BUSINESS_CARD)
                          : confirm_to_secret(key);
    cursor_enable(0);
    if (!go) {
        show_mode_key_bar(kind);
        return TRANSFER_ABANDONED;
    }
    int result;
    {
        // The notices of the move must not give the screen back to the mode
        // while another area's pair (or none) is open.
        QuietNotices quiet;
        result = move_to_other_area(kind, pos, key, moved);
    }
    // The area moved to is the open one now: its tab is shown.
    if (moved) show_area_tab(kind);
    show_mode_key_bar(kind);
    return result;
}

}  // namespace

int transfer_book_entry(int kind, int pos) {
    if (kind < KIND_TELEPHONE || kind > KIND_MEMO) return TRANSFER_ABANDONED;
    bool moved = false;
    return transfer(kind, pos, moved);
}

int transfer_schedule_item(int pos) {
    const Date shown = schedule.run.item.date;
    bool moved = false;
    int r = transfer(KIND_SCHEDULE, pos, moved);
    // Where the item stayed, the schedule stays on its date.
    if (!moved) schedule.run.item.date = shown;
    return r;
}

}  // namespace kem
