// The process's registry of typespecs: a list kept under the engine lock.
#include "Engine/TypeRegistry.h"

#include <cstring>

#include "Engine/Typespec.h"
#include "Engine/process_support.h"

namespace vl_vlt {

namespace {

struct Node {
    Node* next;
    vl_typespec* ts;
};

// Zero at load and never destroyed, so typespecs of libraries unloaded late can still
// take themselves out.
Node* g_types;

} // namespace

void _VKR_reg_type(vl_typespec* ts)
{
    engine_lock_guard lock;
    for (Node* n = g_types; n; n = n->next)
        if (n->ts == ts)
            return;
    g_types = new Node{g_types, ts};
}

void _VKR_dereg_type(vl_typespec* ts)
{
    engine_lock_guard lock;
    for (Node** p = &g_types; *p; p = &(*p)->next)
        if ((*p)->ts == ts) {
            Node* dead = *p;
            *p = dead->next;
            delete dead;
            return;
        }
}

vl_typespec* _VKR_typespec_by_name(const char* name)
{
    if (!name)
        return nullptr;
    size_t n = std::strlen(name);
    if (n && (name[n - 1] == '*' || name[n - 1] == '&'))
        return vl_typespec::get_pointer();
    engine_lock_guard lock;
    for (Node* p = g_types; p; p = p->next) {
        const char* its = p->ts->get_name();
        if (its && std::strcmp(its, name) == 0)
            return p->ts;
    }
    return nullptr;
}

void _VKR_each_type(void (*visit)(vl_typespec* ts, void* context), void* context)
{
    engine_lock_guard lock;
    for (Node* p = g_types; p; p = p->next)
        visit(p->ts, context);
}

} // namespace vl_vlt
