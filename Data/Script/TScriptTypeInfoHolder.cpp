// The shared member table: built from the dispatch table once, replaced by a longer copy for each dynamic name.
#include "Data/Script/TScriptTypeInfoHolder.h"

#include "Platform/Com/ComText.h"

namespace {

// Keeps one table of member names and ids that the objects of an interface share and that grows as
// scripts add names. The constructor fills it from the dispatch table, addDynamicName replaces it
// with a longer copy, and getIDsOfNames searches a snapshot. The mutex covers just the exchange of
// the pointer and the highest id, so lookups walk their snapshot without holding it.
bool sameName(const TScriptMember& m, const OLECHAR* name, size_t length, bool caseSensitive) {
  if (m.length != int(length)) return false;
  for (size_t i = 0; i < length; ++i) {
    char16_t a = m.name[i], b = name[i];
    if (!caseSensitive) {
      // Folds ASCII letters only: "Name" equals "name", while accented letters must match exactly.
      if (a >= u'A' && a <= u'Z') a = char16_t(a - u'A' + u'a');
      if (b >= u'A' && b <= u'Z') b = char16_t(b - u'A' + u'a');
    }
    if (a != b) return false;
  }
  return true;
}

}  // namespace

TScriptTypeInfoHolder::TScriptTypeInfoHolder(const tomelo::com::DispatchNames& names, DISPID ceiling)
    : m_names(names), m_ceiling(ceiling) {
  auto table = std::make_shared<Members>();
  for (const tomelo::com::DispatchMember& m : names.members()) {
    table->push_back({m.name, int(m.name.size()), m.id, 1, m.kind});
    // Ids outside this range, such as zero or negative ones, do not count. With table ids 1 and
    // 0x14 the first dynamic name gets 0x15.
    if (m.id >= 1 && m.id <= 0x0FFFFFFF && m.id > m_maxId) m_maxId = m.id;
  }
  m_members = std::move(table);
}

std::shared_ptr<const TScriptTypeInfoHolder::Members> TScriptTypeInfoHolder::members() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_members;
}

DISPID TScriptTypeInfoHolder::maxId() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_maxId;
}

HRESULT TScriptTypeInfoHolder::getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
  if (!names || !ids) return E_POINTER;
  std::shared_ptr<const Members> table = members();
  for (UINT n = 0; n < count; ++n) {
    ids[n] = DISPID_UNKNOWN;
    if (!names[n]) return DISP_E_UNKNOWNNAME;
    const size_t length = tomelo::com::olestrLen(names[n]);
    bool found = false;
    // Walks from the end, so a dynamic name hides a table member of the same spelling, and the
    // later of two equal names wins.
    for (auto it = table->rbegin(); it != table->rend() && !found; ++it) {
      if (!sameName(*it, names[n], length, true)) continue;
      ids[n] = it->id;
      found = true;
    }
    if (found) continue;
    HRESULT hr = m_names.idOfName(names[n], false, &ids[n]);
    if (FAILED(hr)) {
      ids[n] = DISPID_UNKNOWN;
      // Ids of the names after the failing one are left unwritten.
      return hr;
    }
  }
  return S_OK;
}

HRESULT TScriptTypeInfoHolder::addDynamicName(const OLECHAR* name, DISPID* id) {
  if (!name || !id) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  // With a ceiling of 0x20 and a highest id of 0x1F, one more name gets 0x20 and the next is
  // refused.
  if (m_maxId >= m_ceiling) {
    *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  // Copied rather than extended in place, because readers may still be walking the old vector; it
  // is freed when the last snapshot goes.
  auto longer = std::make_shared<Members>(*m_members);
  std::u16string text(name, tomelo::com::olestrLen(name));
  const DISPID next = m_maxId + 1;
  longer->push_back({text, int(text.size()), next, 0, WORD(INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT)});
  m_members = std::move(longer);
  m_maxId = next;
  *id = next;
  return S_OK;
}

// Used by the dispatch implementation (declared there).
bool scriptMemberMatches(const TScriptMember& m, const OLECHAR* name, size_t length, bool caseSensitive) {
  return sameName(m, name, length, caseSensitive);
}
