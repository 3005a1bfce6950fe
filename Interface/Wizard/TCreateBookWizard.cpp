// The book wizards' entries: each call recorded and answered by the installed answerer.
#include "Interface/Wizard/TCreateBookWizard.h"

#include <filesystem>

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Platform/Mfc/Collections.h"

namespace {
std::vector<TCreateBookWizard::Call>& recorded() {
  static std::vector<TCreateBookWizard::Call> calls;
  return calls;
}
TCreateBookWizard::Answerer& answerer() {
  static TCreateBookWizard::Answerer installed;
  return installed;
}

std::string bookNames(TPtrArray* books) {
  if (!books) return "null";
  std::string names;
  for (int i = 0; i < books->getSize(); ++i) {
    auto* book = static_cast<TBookModel*>(books->getAt(i));
    if (i) names += "|";
    names += book ? static_cast<LPCSTR>(book->getName()) : "null";
  }
  return names;
}
}  // namespace

TCreateBookWizard::TCreateBookWizard() = default;
TCreateBookWizard::~TCreateBookWizard() = default;

bool TCreateBookWizard::record(const char* entry, std::string argument) {
  Call call{entry, std::move(argument)};
  recorded().push_back(call);
  // A copy: the answerer may start another run that installs or clears one.
  Answerer answer = answerer();
  return answer ? answer(call) : false;
}

void TCreateBookWizard::setAnswerer(Answerer answer) { answerer() = std::move(answer); }
const std::vector<TCreateBookWizard::Call>& TCreateBookWizard::calls() { return recorded(); }
void TCreateBookWizard::clearCalls() { recorded().clear(); }

bool TCreateBookWizard::createBookFromScratch() { return record("createBookFromScratch", ""); }

int TCreateBookWizard::createBookFromOsFiles(CStringArray* paths) {
  if (!paths) return record("createBookFromOsFiles", "null") ? 1 : 0;
  std::string all;
  for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
    if (i) all += "|";
    all += static_cast<LPCSTR>(paths->GetAt(i));
  }
  return record("createBookFromOsFiles", all) ? 1 : 0;
}

bool TCreateBookWizard::createBookFromOsDrop(HDROP drop) { return record("createBookFromOsDrop", drop ? "drop" : "null"); }

bool TCreateBookWizard::createBookFromSurfbookOsFolder(LPCSTR address) {
  return record("createBookFromSurfbookOsFolder", address ? address : "null");
}

bool TCreateBookWizard::createBookFromPageFile(TDragAndDropPageData* pages, int copy) {
  return record("createBookFromPageFile", std::string(pages ? "pages" : "null") + (copy ? " copy" : " move"));
}

bool TCreateBookWizard::importBookFromOsFile(LPCSTR path) { return record("importBookFromOsFile", path ? path : "null"); }
bool TCreateBookWizard::exportBookFromBook(TPtrArray* books) { return record("exportBookFromBook", bookNames(books)); }
bool TCreateBookWizard::exportSendBookFromBook(TPtrArray* books) {
  return record("exportSendBookFromBook", bookNames(books));
}
bool TCreateBookWizard::publishBookFromBook(TPtrArray* books) { return record("publishBookFromBook", bookNames(books)); }

bool TCreateBookWizard::changeBookProperties(TBookModel* book) {
  return record("changeBookProperties", book ? static_cast<LPCSTR>(book->getName()) : "null");
}

// Until the shell's shortcuts are read here, only symbolic links are followed, once the answer says they resolve.
bool TCreateBookWizard::ResolveLNK(CString& path) {
  if (!record("ResolveLNK", static_cast<LPCSTR>(path))) return false;
  std::error_code error;
  const std::filesystem::path link(static_cast<LPCSTR>(path));
  if (!std::filesystem::is_symlink(link, error)) return true;
  const std::filesystem::path target = std::filesystem::canonical(link, error);
  if (error) return false;
  path = target.string().c_str();
  return true;
}

bool TCreateBookWizard::ExpandDroppedDirLink(HDROP drop, HGLOBAL* expanded) {
  if (expanded) *expanded = nullptr;
  return record("ExpandDroppedDirLink", drop ? "drop" : "null");
}
