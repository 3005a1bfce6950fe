// Path operations of the whole program: building, taking apart, testing, and working on folder trees.
#pragma once
#include "Platform/Com/Bstr.h"
#include "Platform/Mfc/CString.h"

// Wraps a caller's CString and edits it in place, or answers questions about it. Each editing and
// finding operation exists as a member and as a static overload that binds a temporary TPath to
// the given string and calls the member. The tests and the folder creation and removal go the
// other way: the static version does the work and the member passes it the bound text. The string
// must outlive the TPath bound to it, since only its address is kept.
class TPath {
 public:
  static const char gForbiddenCharsInFileName[];
  static const char gForbiddenCharsInNonUNCPathRoot[];
  static const char gForbiddenCharsInUNCPathRoot[];
  static const char gForbiddenCharsInNonUNCPathAfterRoot[];
  static const char gForbiddenCharsInUNCPathAfterRoot[];

  explicit TPath(CString& path) : m_path(&path) {}
  // Rebinds this object to the other's string; no text is copied, and later edits through either
  // object change the same CString.
  TPath& operator=(const TPath& other) {
    m_path = other.m_path;
    return *this;
  }

  int AddBackslash();
  int AddExtension(LPCSTR extension);
  int AddPath(LPCSTR component);
  int RemoveArgs();
  int RemoveExtension();
  int RemoveBackslash();
  int RemoveFileSpec();
  // The finding methods leave the path alone, write the part to out and return 0 when there is
  // none.
  int FindExtension(CString& out) const;
  int FindFileName(CString& out) const;
  int GetArgs(CString& out) const;
  int FindPathRoot(CString& out) const;

  int IsFileExists() const { return IsFileExists(*m_path); }
  int IsDirectory() const { return IsDirectory(*m_path); }
  int IsFileSpec() const { return IsFileSpec(*m_path); }
  int IsURL() const { return IsURL(*m_path); }
  int IsUNC() const { return IsUNC(*m_path); }
  int IsPathSyntaxCorrect() const { return IsPathSyntaxCorrect(*m_path); }
  int CreateDirectoryA(LPSECURITY_ATTRIBUTES security = nullptr) const { return CreateDirectoryA(*m_path, security); }
  int RemoveDirectoryA() const { return RemoveDirectoryA(*m_path); }

  // The temporary ends with the call, but the edit stays, because it was made in the caller's
  // string.
  static int AddBackslash(CString& path) { return TPath(path).AddBackslash(); }
  static int AddExtension(CString& path, LPCSTR extension) { return TPath(path).AddExtension(extension); }
  static int AddPath(CString& path, LPCSTR component) { return TPath(path).AddPath(component); }
  static int RemoveArgs(CString& path) { return TPath(path).RemoveArgs(); }
  static int RemoveExtension(CString& path) { return TPath(path).RemoveExtension(); }
  static int RemoveBackslash(CString& path) { return TPath(path).RemoveBackslash(); }
  static int RemoveFileSpec(CString& path) { return TPath(path).RemoveFileSpec(); }
  // The path is only read here; the reference is not const because the constructor needs one it
  // could edit.
  static int FindExtension(CString& path, CString& out) { return TPath(path).FindExtension(out); }
  static int FindFileName(CString& path, CString& out) { return TPath(path).FindFileName(out); }
  static int GetArgs(CString& path, CString& out) { return TPath(path).GetArgs(out); }
  static int FindPathRoot(CString& path, CString& out) { return TPath(path).FindPathRoot(out); }

  static int IsFileExists(LPCSTR path);
  static int IsDirectory(LPCSTR path);
  static int IsFileSpec(LPCSTR path);
  static int IsURL(LPCSTR path);
  static int IsUNC(LPCSTR path);
  static int IsPathSyntaxCorrect(LPCSTR path);

  static int HasForbiddenChars(LPCSTR path);
  static int ReplaceForbiddenChars(CString& path, LPCSTR replacement);
  static int ReplaceForbiddenCharsInFileName(CString& name, LPCSTR replacement);
  static int CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security = nullptr);
  static int RemoveDirectoryA(LPCSTR path);
  static int SearchFilePath(LPCSTR folder, LPCSTR name, CString& out);
  // Unlike its neighbours this returns 0 for success and 1 for failure.
  static long GetSpecialFolderLocation(int csidl, BSTR* out);
  static int GetDirectorySize(LPCSTR folder, int recursive, int32_t& total);
  static int CreateRandomFilePath(LPCSTR folder, LPCSTR extension, CString& out);

 private:
  // Splits a path into its root and the rest; false when the path has no root.
  static bool splitRoot(const CString& path, CString& root, CString& rest, bool forFindRoot);
  // Defined in the source file, so it can be used only there.
  template <class Edit>
  int edit(Edit step);

  // Not owned and not null, since it comes from a reference or from another TPath.
  CString* m_path;
};
