// The one error and trace facility: reports written to the circular log file and shown to the user.
#pragma once
#include <array>

#include "Platform/Mfc/CString.h"
#include "Platform/Win32/Text.h"

class TErr {
 public:
  static const int D_OUT = 1;
  static const int D_LOG = 2;
  static const int D_BOX = 4;
  static const int G_INF = 1;
  static const int G_WAR = 2;
  static const int G_FAT = 3;
  static const int NO_ID = -1;
  static const int L_TIT = 0;
  static const int L_DES = 1;
  static const int L_COR = 2;

  // With NO_ID the first extra argument is the message format; with an identifier the
  // arguments feed the three texts of that identifier.
  template <class... A>
  static void trace(int flags, int gravity, int id, LPCSTR file, int line, const A&... args) {
    if (flags == D_OUT) return;
    auto packed = tomelo::MakeMessageArgs(args...);
    traceWith(flags, gravity, id, file, line, tomelo::MessageArgs(packed));
  }
  static void traceWith(int flags, int gravity, int id, LPCSTR file, int line, tomelo::MessageArgs args);

  // The non-empty detail texts of an identifier, each followed by "\n\n".
  template <class... A>
  static void formatMessage(CString& out, int id, const A&... args) {
    auto packed = tomelo::MakeMessageArgs(args...);
    formatMessageWith(out, id, tomelo::MessageArgs(packed));
  }
  static void formatMessageWith(CString& out, int id, tomelo::MessageArgs args);

  template <class... A>
  TErr(int flags, int gravity, int id, LPCSTR file, int line, const A&... args) {
    auto packed = tomelo::MakeMessageArgs(args...);
    build(flags, gravity, id, file, line, tomelo::MessageArgs(packed));
  }
  TErr(const TErr&) = default;
  TErr& operator=(const TErr&) = default;
  virtual ~TErr() = default;

  void output();

  static LPCSTR getLogFilename();
  static void setLogFilename(LPCSTR path);
  static uint32_t getLogMaxMessage();
  static void setLogMaxMessage(uint32_t limit);

  const CString& header() const { return m_header; }
  const CString& message() const { return m_message; }
  const CString& detail(int index) const { return m_details[index]; }

 private:
  TErr(int flags, int gravity, int id, const CString& header, const CString& message, const CString& title,
       const CString& description, const CString& correction);

  void build(int flags, int gravity, int id, LPCSTR file, int line, tomelo::MessageArgs args);
  void writeToLog() const;
  void showToUser() const;

  static void buildStrings(CString& header, CString& message, std::array<CString, 3>& details, int flags,
                           int gravity, int id, LPCSTR file, int line, tomelo::MessageArgs args);
  static CString getGravityString(int gravity);
  static CString getTimeStamp();
  static CString getIdString(int id);
  static CString getLineString(int index);
  static CString getShortFilename(LPCSTR path);
  static int getErrorId(int index, int id) { return index + id; }

  int m_flags = 0;
  int m_gravity = 0;
  int m_id = NO_ID;
  CString m_header;
  CString m_message;
  std::array<CString, 3> m_details;
};

// Reports with the caller's file and line.
#define TL_TRACE(flags, gravity, id, ...) TErr::trace((flags), (gravity), (id), __FILE__, __LINE__, ##__VA_ARGS__)
