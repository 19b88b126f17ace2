// libical, opened when a run first builds or reads an iCalendar text
// (the command line's --export ical and --import ical), so that the
// full-screen program never maps it nor the ICU it pulls in.  Its
// functions are called through this table; the types and constants come
// from its headers.
#pragma once
#include <libical/ical.h>

#include <string>

namespace kem {

#define KEM_ICAL_FUNCTIONS(X)                                                                                      \
    X(icalerror_set_errors_are_fatal)                                                                              \
    X(icalparser_new) X(icalparser_add_line) X(icalparser_free)                                                    \
    X(icalcomponent_new) X(icalcomponent_free) X(icalcomponent_isa) X(icalcomponent_as_ical_string_r)              \
    X(icalcomponent_add_property) X(icalcomponent_remove_property) X(icalcomponent_get_first_property)             \
    X(icalcomponent_get_next_property) X(icalcomponent_add_component) X(icalcomponent_remove_component)            \
    X(icalcomponent_get_first_component) X(icalcomponent_get_next_component) X(icalcomponent_get_dtstart)          \
    X(icalcomponent_get_dtend) X(icalcomponent_get_uid) X(icalcomponent_get_due) X(icalcomponent_get_summary)                               \
    X(icalcomponent_get_description) X(icalcomponent_get_location) X(icalcomponent_get_status)                     \
    X(icalproperty_isa) X(icalproperty_free) X(icalproperty_get_categories) X(icalproperty_get_x_name)             \
    X(icalproperty_get_x) X(icalproperty_get_xlicerror) X(icalproperty_get_trigger) X(icalproperty_get_rrule)      \
    X(icalproperty_get_first_parameter) X(icalparameter_get_related) X(icalproperty_new_version)                   \
    X(icalproperty_new_prodid) X(icalproperty_new_uid) X(icalproperty_new_dtstamp) X(icalproperty_new_dtstart)     \
    X(icalproperty_new_dtend) X(icalproperty_new_summary) X(icalproperty_new_description)                          \
    X(icalproperty_new_categories) X(icalproperty_new_transp) X(icalproperty_new_action)                           \
    X(icalproperty_new_trigger) X(icalproperty_new_x) X(icalproperty_set_x_name) X(icaldurationtype_as_int)        \
    X(icaldurationtype_from_int) X(icaltime_null_time) X(icaltime_null_date) X(icaltime_is_null_time)              \
    X(icaltime_compare) X(icaltime_adjust) X(icaltime_as_timet_with_zone) X(icaltime_from_timet_with_zone)         \
    X(icaltimezone_get_utc_timezone) X(icalrecur_iterator_new) X(icalrecur_iterator_next)                          \
    X(icalrecur_iterator_free) X(icalmemory_free_buffer)

struct IcalLibrary {
#define KEM_ICAL_MEMBER(f) decltype(&::f) f = nullptr;
    KEM_ICAL_FUNCTIONS(KEM_ICAL_MEMBER)
#undef KEM_ICAL_MEMBER
};

// The library, opened on the first call; nullptr when it cannot be
// opened (error says why).
const IcalLibrary* ical_library(std::string& error);

}  // namespace kem
