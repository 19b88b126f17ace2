// What a transmit, print or export run is prepared with (the entries
// chosen with SET, the period, the menu choice), what the run keeps of
// the item it is sending, and the receive run's own flags.
#pragma once
#include <array>
#include <cstdint>

#include "schedule/dates.h"
#include "storage/record_files.h"

namespace kem {

constexpr int MAX_SELECTION = 100;

enum SelectionPurpose : int { PURPOSE_TRANSMIT = 1, PURPOSE_PRINT = 2, PURPOSE_CONVERT = 3 };
enum CommChoice : int { CHOICE_TRANSMIT = 1, CHOICE_RECEIVE = 2, CHOICE_PARAMETERS = 3, CHOICE_PRINT = 4 };

// Entries chosen with SET: 1-based positions in the list order of the
// open file, ascending.
struct SelectionList {
    std::array<int16_t, MAX_SELECTION> positions{};
    int16_t count = 0;
    bool holds(int position) const;
    // Inserted at its sorted place (false when full or already there).
    bool insert(int position);
    bool remove(int position);
};

// FROM and TO; the calendar uses year and month only (day 1).
struct Period {
    Date from{};
    Date to{};
};
// 1901-1-1 to 2099-12-31, what a run over all kinds sends.
Period whole_range();

// The item being sent, as link_send_item builds it again before every
// repeat.
struct OutgoingItem {
    int kind = 0;
    std::array<uint8_t, RECORD_SIZE> text{};
    std::array<uint8_t, SCHEDULE_ENTRY_SIZE> entry{};  // schedule
    bool marked = false;
    int year = FIRST_YEAR;  // calendar
    int month = 1;
    uint32_t day_bits = 0;
};

struct TransferState {
    SelectionList selection{};
    int16_t selection_purpose = PURPOSE_TRANSMIT;
    int16_t comm_choice = 0;
    Period period{};
    OutgoingItem item{};
    // Receive: 1 until a header of a known kind came, and again after a
    // refused kind or a restart; the kind whose files are open.
    bool skip_data = true;
    int16_t last_kind = 0;
};
extern TransferState transfer;
void reset_transfer_state();

}  // namespace kem
