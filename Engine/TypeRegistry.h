// The process's registry of typespecs, newest first, looked up by name.
#pragma once

namespace vl_vlt {

class vl_typespec;

// Both under the engine lock; a typespec registered twice is entered once.
void _VKR_reg_type(vl_typespec* ts);
void _VKR_dereg_type(vl_typespec* ts);
// A name ending in '*' or '&' gives the built-in pointer typespec; otherwise the most
// recently registered typespec whose name equals name exactly; null when none.
vl_typespec* _VKR_typespec_by_name(const char* name);
// Calls visit for every registered typespec, newest first, under the engine lock.
void _VKR_each_type(void (*visit)(vl_typespec* ts, void* context), void* context);

} // namespace vl_vlt
