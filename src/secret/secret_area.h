// Entering and leaving the secret area with F9, the registration of its
// password, and the password change after CLEAR.  The area is not a mode
// of its own: F9 switches the running mode between the open and the
// secret file set, and the mode loop runs the mode again on the other
// set.
#pragma once
#include <cstdint>

#include "secret/password_record.h"

namespace kem {

// F9 in the telephone directory, the business cards, the memos or the
// schedule (kind); after_clear: F1 (CLEAR) came directly before it with
// nothing typed.  Outside the area: the password entry (or the first
// registration) and, when it succeeds, the area.  Inside: leaving it, or
// after CLEAR the password change.  Returns the kind whose driver runs
// next (the open pair is closed and the tabs and key bar are drawn then),
// or 0 to stay in the mode, which draws its screen again.
int secret_key(int kind, bool after_clear);

// ----------------------------------------------- shared with the transfers

// Results of the password steps besides PASSWORD_TYPED, PASSWORD_ESC and
// a mode request.
constexpr int REGISTRATION_FAILED = -2;  // the settings file could not be written (reported)

// The password entry in the secret box drawn already, checked against the
// record and the secret files until they match (PASSWORD_TYPED) or the
// entry is given up (PASSWORD_ESC, or a mode request).  Every mismatch
// shows "MISMATCH !!" and starts the entry again.
int check_password(const PasswordRecord& record);

// A first registration in the secret box drawn already: "NOT REGISTERED !!",
// the entry of the new password, a new area key, the record written and
// every secret file deleted.  Secret files on the disk (of a registration
// whose record is gone or damaged) are asked about first and copied aside
// before anything is written; the user is told where.  PASSWORD_TYPED with
// key set, PASSWORD_ESC (also when the user keeps the files) or a mode
// request, or REGISTRATION_FAILED.
int register_password(uint8_t& key);

// The running mode's pair saved and closed: the area may change under it.
void close_open_pair();
// The area the record files work in from now on (nothing is drawn).
void set_area(bool secret_area, uint8_t key);
// The tab of the area and kind: SECRET inside the area, else the kind's.
void show_area_tab(int kind);

// A mode picked while the secret box was up: the tabs and the normal bar of
// that mode; 0 when it is the running mode itself (which draws itself
// again), else the mode.
int leave_for_mode(int kind, int mode);

}  // namespace kem
