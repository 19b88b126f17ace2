// The installer's screen and menu: three lines, each with its options, a
// highlight moved with the arrow keys and answers chosen with digits.
#include <cstdio>

#include "installer/installer.h"
#include "screen/keys.h"

namespace kem {

namespace {

// Padded to 22 characters each, so the reverse bar keeps one width and ends in column 33, short of
// the colon in column 35.
const char* const LINE_LABELS[3] = {
    " Data communication   ",
    " Schedule time frame  ",
    " Character code       ",
};

const char* const PORT_OPTIONS[2] = {"1. Port 1 (COM 1)", "2. Port 2 (COM 2)"};
const char* const FRAME_OPTIONS[2] = {"1. 0 - 24:00", "2. 8 - 20:00"};
// All five texts are 18 characters long because set_choice prints the new answer over the old one
// without erasing; a shorter text would leave the end of the old one standing.
const char* const CODE_OPTIONS[5] = {
    "1. United States  ", "2. Multilingual   ", "3. Portugal       ", "4. Canada-French  ", "5. Norway         ",
};

// Must agree with the sizes of the option tables above, since installer_option_text checks a
// choice against it before indexing them.
constexpr int OPTION_COUNTS[3] = {2, 2, 5};
constexpr int LABEL_COLUMN = 12;
constexpr int COLON_COLUMN = 35;
constexpr int ANSWER_COLUMN = 38;
constexpr int PROMPT_ROW = 17;
// Just behind the prompt text.
constexpr int PROMPT_CURSOR_COLUMN = 33;
constexpr int OPTIONS_ROW = 19;
constexpr int LAST_OPTION_ROW = 23;

const char* const PROMPT_TEXT = "Enter number to select";
const char* const CONFIRM_TEXT = "Installation complete.  OK?  YES[ENTER]/NO[ESC]";

int line_row(int line) { return 2 * line + 4; }

void move_cursor(int column, int row) {
    char buf[24];
    // The escape sequence takes the row first, the reverse of this function's parameters.
    std::snprintf(buf, sizeof buf, "\033[%d;%dH", row, column);
    inst.output += buf;
}

// Flushes what was drawn and waits for a key code other than none.
int16_t next_key() {
    installer_flush();
    return wait_key(0);
}

}  // namespace

void installer_flush() {
    if (!inst.sink || inst.output.empty()) return;
    // After a hang-up the terminal is gone; the bytes are dropped.
    std::fwrite(inst.output.data(), 1, inst.output.size(), inst.sink);
    // Screen drawing sends no newline, so a line-buffered stdout could hold the bytes back while
    // the program waits for a key.
    std::fflush(inst.sink);
    inst.output.clear();
}

void print_at(int column, int row, const char* text) {
    move_cursor(column, row);
    inst.output += text;
}

void print_reverse_at(int column, int row, const char* text) {
    move_cursor(column, row);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\033[%d;%dm", 0, 7);
    inst.output += buf;
    inst.output += text;
    inst.output += "\033[m";
}

void clear_lines(int first_row, int last_row) {
    for (int row = first_row; row <= last_row; ++row) {
        move_cursor(1, row);
        inst.output += "\033[2K";
    }
}

const char* installer_option_text(int line, int choice) {
    // The line is checked first, so OPTION_COUNTS is never indexed outside its three entries.
    if (line < 1 || line > 3 || choice < 1 || choice > OPTION_COUNTS[line - 1]) return "";
    switch (line) {
    case 1: return PORT_OPTIONS[choice - 1];
    case 2: return FRAME_OPTIONS[choice - 1];
    default: return CODE_OPTIONS[choice - 1];
    }
}

int installer_choice(int line) {
    switch (line) {
    case 1: return inst.port_choice;
    case 2: return inst.frame_choice;
    case 3: return inst.code_choice;
    default: return 0;
    }
}

void draw_installer_screen() {
    inst.output += "\033[2J";
    // Comes before the loop because it presets the choices printed there; a settings file that is
    // refused ends the program here.
    read_settings();
    print_at(10, 1, "---------- Installation Program ----------");
    print_at(10, 3, "Select menu using cursor");
    for (int line = 1; line <= 3; ++line) {
        if (line == inst.menu_line)
            print_reverse_at(LABEL_COLUMN, line_row(line), LINE_LABELS[line - 1]);
        else
            print_at(LABEL_COLUMN, line_row(line), LINE_LABELS[line - 1]);
        print_at(COLON_COLUMN, line_row(line), ":");
        print_at(ANSWER_COLUMN, line_row(line), installer_option_text(line, installer_choice(line)));
    }
    print_at(10, PROMPT_ROW, PROMPT_TEXT);
    for (int i = 1; i <= OPTION_COUNTS[inst.menu_line - 1]; ++i)
        print_at(LABEL_COLUMN, OPTIONS_ROW + i - 1, installer_option_text(inst.menu_line, i));
}

// Draws the old label plain before the new one in reverse, so a call with equal lines still leaves
// the label highlighted. It does not change inst.menu_line; run_menu does that after the call.
void move_highlight(int new_line, int old_line) {
    if (new_line < 1 || new_line > 3 || old_line < 1 || old_line > 3) return;
    print_at(LABEL_COLUMN, line_row(old_line), LINE_LABELS[old_line - 1]);
    print_reverse_at(LABEL_COLUMN, line_row(new_line), LINE_LABELS[new_line - 1]);
    clear_lines(OPTIONS_ROW, LAST_OPTION_ROW);
    for (int i = 1; i <= OPTION_COUNTS[new_line - 1]; ++i)
        print_at(LABEL_COLUMN, OPTIONS_ROW + i - 1, installer_option_text(new_line, i));
}

void set_choice(int16_t key) {
    int d = key - '0';
    int line = inst.menu_line;
    if (d < 1 || d > OPTION_COUNTS[line - 1]) return;
    int16_t choice = static_cast<int16_t>(d);
    if (line == 1) inst.port_choice = choice;
    else if (line == 2) inst.frame_choice = choice;
    else inst.code_choice = choice;
    print_at(ANSWER_COLUMN, line_row(line), installer_option_text(line, d));
}

void run_menu() {
    while (true) {
        // Set again on each pass, since drawing an answer or the highlight leaves the cursor
        // elsewhere.
        move_cursor(PROMPT_CURSOR_COLUMN, PROMPT_ROW);
        int16_t key = next_key();
        if (key >= '1' && key <= '5') {
            set_choice(key);
        } else if (key == KEY_DOWN) {
            if (inst.menu_line < 3) {
                move_highlight(inst.menu_line + 1, inst.menu_line);
                ++inst.menu_line;
            }
        } else if (key == KEY_UP) {
            if (inst.menu_line > 1) {
                move_highlight(inst.menu_line - 1, inst.menu_line);
                --inst.menu_line;
            }
        } else if (key == KEY_ESC) {
            // Esc finishes the menu with the choices kept; keminst_run then asks for confirmation.
            return;
        }
    }
}

int confirm_install() {
    // Rows 17 to 23 take in the prompt and the option list; the chosen answers above stay visible
    // for the decision.
    clear_lines(PROMPT_ROW, LAST_OPTION_ROW);
    print_at(LABEL_COLUMN, OPTIONS_ROW, CONFIRM_TEXT);
    while (true) {
        int16_t key = next_key();
        if (key == KEY_ENTER) return 0;
        if (key == KEY_ESC) {
            // Back to the menu as it was left.
            clear_lines(PROMPT_ROW, LAST_OPTION_ROW);
            print_at(10, PROMPT_ROW, PROMPT_TEXT);
            // Passing the same line twice brings back its option list and keeps its label in
            // reverse.
            move_highlight(inst.menu_line, inst.menu_line);
            return -1;
        }
    }
}

}  // namespace kem
