/*
 * Connects the book modes and the schedule to the secret area by filling their callbacks; one
 * secret_key serves both, and a callback already set is kept.
 */
#include "secret/secret_hooks.h"

#include "addressbook/book_state.h"
#include "schedule/schedule_state.h"
#include "secret/entry_transfer.h"
#include "secret/secret_area.h"

namespace kem {

void register_secret_hooks() {
    if (!book_hooks.secret_key) book_hooks.secret_key = secret_key;
    if (!book_hooks.transfer_entry) book_hooks.transfer_entry = transfer_book_entry;
    if (!schedule_hooks.secret_key) schedule_hooks.secret_key = secret_key;
    if (!schedule_hooks.transfer_item) schedule_hooks.transfer_item = transfer_schedule_item;
}

}  // namespace kem
