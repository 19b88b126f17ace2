#include "function_menu/entry_delete.h"

#include "addressbook/card_groups.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

int delete_current_entry(int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return -1;
    int r = delete_index_entry(pos);
    // The card that moved up into the deleted place heads its group when
    // the deleted card did and it belongs to the same employer.
    if (kind_state.kind == KIND_BUSINESS_CARD && pos < kind_state.entry_count) fix_group_head(pos);
    if (r == 0) r = save_index();
    return r;
}

int delete_unmarked_entries() {
    return kind_state.kind == KIND_BUSINESS_CARD ? keep_marked_entries_flagged() : keep_marked_entries();
}

}  // namespace kem
