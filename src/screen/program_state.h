// Program-wide state of start-up and the mode loop, and the settings read
// from "KEM@SYS".  The screen layer keeps them because key decoding, the
// key bars and the messages read them.  Each field has one writer, named
// beside it: the fields that the modes, the runs and the mode loop all
// change are changed through the routines of this layer (here and in
// screen/mode_bar.h), never assigned directly.
#pragma once
#include <array>
#include <cstdint>

namespace kem {

enum DataKind : int16_t {
    KIND_NONE = 0,
    KIND_TELEPHONE = 1,
    KIND_BUSINESS_CARD = 2,
    KIND_MEMO = 3,
    KIND_SCHEDULE = 4,
    KIND_CALENDAR = 5,
    KIND_SECRET = 6,
    KIND_QUIT = 8,
};

// The three bars along the foot (key_bar_state): the bar that picks a mode
// after F10, and the running mode's OUT and IN bars.
enum KeyBar : int16_t { BAR_MODE_SELECT = 1, BAR_OUT = 2, BAR_IN = 3 };

enum DisplayType : int16_t { DISPLAY_UNSUPPORTED = 0, DISPLAY_CGA = 1, DISPLAY_EGA_MONO = 2, DISPLAY_HERCULES = 3 };

// Indexes of the ten data/index file names.
enum FileNameIndex : int {
    FILE_TEL = 0, FILE_TMK, FILE_BSI, FILE_BMK, FILE_MEM, FILE_MMK, FILE_SCH, FILE_SMK, FILE_CAL, FILE_CDM,
};

constexpr int FILE_NAME_SIZE = 34;
constexpr int SHORT_NAME_SIZE = 20;

using FileNames = std::array<std::array<char, FILE_NAME_SIZE>, 10>;

struct ProgramState {
    // take_mode_choice, enter_chosen_mode, set_running_kind (mode_bar)
    int16_t current_kind = KIND_NONE;
    // The tab drawn as the one shown: show_tab, note_tab_shown (mode_bar)
    int16_t last_tab = 0;
    // KeyBar: show_key_bar (mode_bar)
    int16_t key_bar_state = BAR_MODE_SELECT;
    // toggle_in (mode_bar)
    int16_t in_flag = 0;
    // toggle_search (mode_bar)
    int16_t search_flag = 0;
    // request_transfer, receive_request_done, transmit_all_request_done
    int16_t receive_request = 0;
    int16_t transmit_all_request = 0;
    // Start-up (app/startup).
    int16_t display_type = DISPLAY_EGA_MONO;
    // Never changes.
    bool ega_large_memory = true;
    // 0 while no data drive was given, else e.g. "B:".  Start-up.
    std::array<char, 3> data_disk_prefix{};
    // build_file_names, put_back_file_names
    FileNames file_names{};
    // reset_program_state, then start-up for a data drive.
    std::array<char, SHORT_NAME_SIZE> settings_name{};
    std::array<std::array<char, SHORT_NAME_SIZE>, 8> secret_names{};
    // reset_program_state.
    std::array<char, SHORT_NAME_SIZE> disk_test_name{};
    // The calendar's resume flag, set after a transmit-all run that began
    // there: the mode loop (app/mode_loop).
    int16_t calendar_resume = 0;
};
extern ProgramState prog;

struct Settings {
    int16_t com_port = 1;
    int16_t time_frame = 1;
    int16_t char_code = 1;
};
extern Settings settings;

// Puts both back to their start values (the default file names included).
void reset_program_state();
// Gives the ten data/index names the base path (drive, directory and base
// name, no extension) with their fixed extensions: the data drive of
// start-up and FILE CHANGE both name the files this way.
void build_file_names(const char* base_path);

// The names as they were before a change that could not be taken.
inline void put_back_file_names(const FileNames& names) { prog.file_names = names; }

// What a mode's communication menu answered (its communication_menu hook).
enum CommunicationAnswer : int { COMM_NOTHING = 0, COMM_TRANSMIT_ALL = 1, COMM_RECEIVE = 2 };
// An all-data transmit or a receive that the menu asked for is handed to
// the mode loop, which runs it once the mode has closed its files.  True
// when one was asked for: the mode ends then.
bool request_transfer(int answer);
// The run asked for is over, or given up.
inline void receive_request_done() { prog.receive_request = 0; }
inline void transmit_all_request_done() { prog.transmit_all_request = 0; }

// The extensions of the ten data/index files, in FileNameIndex order.
extern const char* const DATA_FILE_EXTENSIONS[10];
// The reserved base name of the secret file set.
extern const char* const SECRET_BASE_NAME;

}  // namespace kem
