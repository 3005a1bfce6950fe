// The member table one scriptable interface shares among all its objects: the names and ids of its dispatch
// table, extended by the dynamic names scripts add.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/DispatchTable.h"

struct TScriptMember {
  std::u16string name;
  int length;
  DISPID id;
  int fromTypeInfo;  // 1: a member of the interface's table; 0: a dynamic name
  WORD kind;         // the invoke kind of a table member; a dynamic name is read and written
};

class TScriptTypeInfoHolder {
 public:
  using Members = std::vector<TScriptMember>;

  // names: the interface's dispatch table. Dynamic names get ids up to ceiling; past it none is added.
  explicit TScriptTypeInfoHolder(const tomelo::com::DispatchNames& names, DISPID ceiling = 0x0FFFFFFF);

  const tomelo::com::DispatchNames& typeInfo() const { return m_names; }
  // The table as it is now: a snapshot that stays readable while names are added.
  std::shared_ptr<const Members> members() const;
  DISPID maxId() const;

  // Each name: the last entry of that exact name, else the interface's table without regard to case;
  // stops at the first failure (DISP_E_UNKNOWNNAME, the id DISPID_UNKNOWN).
  HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
  // Adds a dynamic name with the id max id + 1; DISP_E_UNKNOWNNAME once the ids up to the ceiling are spent.
  HRESULT addDynamicName(const OLECHAR* name, DISPID* id);

 private:
  const tomelo::com::DispatchNames& m_names;
  const DISPID m_ceiling;
  mutable std::mutex m_lock;  // guards the swap of m_members and m_maxId, never a reader's walk
  std::shared_ptr<const Members> m_members;
  DISPID m_maxId = 0;
};

// The one holder of interface Itf, whose dispatch table Table gives.
template <class Itf, auto Table, DISPID Ceiling = 0x0FFFFFFF>
TScriptTypeInfoHolder& scriptHolderOf() {
  static TScriptTypeInfoHolder holder(Table(), Ceiling);
  return holder;
}
