// The secret area joins the address book modes and the schedule through
// their hooks: F9 and the two transfer items of the FUNCTION menu.
#pragma once

namespace kem {

// Sets book_hooks.secret_key, book_hooks.transfer_entry,
// schedule_hooks.secret_key and schedule_hooks.transfer_item, each only
// where nothing else (a test's stand-in) is in place.
void register_secret_hooks();

}  // namespace kem
