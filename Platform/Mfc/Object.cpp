// CObject's run-time class, type tests, dynamic creation and the table of registered classes.
#include "Platform/Mfc/Object.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
// Registration runs from static objects in many source files, whose order of construction across
// files is not fixed. The lock and the list are therefore made inside functions, on first use.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::vector<CRuntimeClass*>& Registry() {
  static std::vector<CRuntimeClass*> classes;
  return classes;
}
}  // namespace

// The root of every class chain: its null base is what ends the walk in IsDerivedFrom.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr,
                                       nullptr};
static const AFX_CLASSINIT _init_CObject(&CObject::classCObject);

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* runtimeClass) : m_pClass(runtimeClass) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().push_back(runtimeClass);
}

// Removes by record address, not by name, so an older class of the same name becomes visible to
// FromName again.
AFX_CLASSINIT::~AFX_CLASSINIT() {
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), m_pClass), r.end());
}

// Classes declared with IMPLEMENT_DYNAMIC have no creator and give null here.
CObject* CRuntimeClass::CreateObject() { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Compares record addresses, starting with the class itself, so a class counts as derived from
// itself. A null base gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

// The most recently registered class wins, so a module loaded later can stand in for a name.
CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
  if (!className) return nullptr;
  std::lock_guard<std::mutex> lock(RegistryLock());
  const auto& r = Registry();
  for (auto it = r.rbegin(); it != r.rend(); ++it)
    if (strcmp((*it)->m_lpszClassName, className) == 0) return *it;
  return nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

// The virtual call picks the object's actual class, so a serializable base does not make a derived
// class serializable.
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}
