// The conversion kit's nine calls, its numbers and its callback records, as the export engines load them by name.
#pragma once
#include <cstdint>

// Every call answers 0 on success; any other value is a failure the caller does not interpret.
typedef uint32_t KITERR;
typedef uintptr_t KITHANDLE;  // a document or an export; 0 is none

// The kit's question to its caller while an export runs: the command, and the command's record. The answer
// is kKitHandled (the caller did it) or kKitDefault (the kit does what it does by default).
typedef KITERR (*KITCALLBACK)(KITHANDLE exportHandle, uintptr_t callbackData, uint32_t command, void* record);

enum : KITERR {
  kKitOk = 0,
  kKitHandled = 0,
  kKitDefault = 50,
  kKitErrNotStarted = 1,
  kKitErrBadArgument = 2,
  kKitErrUnknownFormat = 3,
  kKitErrOpen = 4,
  kKitErrConvert = 5,
  kKitErrWrite = 6,
};

// How a file is named in a call (nameKind).
enum : uint32_t { kKitPathText = 2 };

// Output formats of EXOpenExport and of the files the kit asks for.
enum : uint32_t {
  kKitFormatHtml = 1101,
  kKitFormatGif = 1503,
  kKitFormatJpeg = 1535,
};

// Options. Documents: kKitOptFallbackFormat (4002: files of an unknown kind are refused) and
// kKitOptExtractOnly (0). Exports: kKitOptTemplate (the template file's path, as text with its zero),
// kKitOptGraphicFormat (kKitFormatGif: every picture becomes a GIF but a JPEG stays one; kKitFormatJpeg:
// every picture becomes a JPEG), kKitOptJpegQuality (1 to 100). The others are accepted and kept; this kit
// takes nothing from them.
enum : uint32_t {
  kKitOptFlags = 1,
  kKitOptFallbackFormat = 2,
  kKitOptTemplate = 3,
  kKitOptGraphicFormat = 6,
  kKitOptCharacterSet = 7,
  kKitOptGraphicSizing = 17,
  kKitOptJpegQuality = 18,
  kKitOptPreventGraphicOverlap = 27,
  kKitOptWriteIndexes = 30,
  kKitOptOneFile = 31,
  kKitOptExtractOnly = 32,
};

// Commands of the callback.
enum : uint32_t {
  kKitCmdNewFile = 0x101,   // a file is about to be written: record KitNewFile
  kKitCmdFileDone = 0x102,  // the file of the last kKitCmdNewFile is written: no record
};

// Association codes of KitNewFile: how the parent links to the new file.
enum : uint32_t {
  kKitAssocMain = 0x200,     // the main output file
  kKitAssocPicture = 0x201,  // a picture shown by the parent page
  kKitAssocStyle = 0x204,    // a style sheet the parent loads (this kit writes none)
};

// Sizes of the buffers of KitNewFile.
inline constexpr uint32_t kKitPathChars = 1024;
inline constexpr uint32_t kKitUrlChars = 2048;

// The link the parent will use: the URL goes at text + 4 (the first four bytes are the kit's own).
struct KitLinkData {
  char* text;           // kKitUrlChars + 4 bytes
  uint32_t textBytes;
};

struct KitNewFile {
  KITHANDLE parentFile;   // 0 for the main output file
  uint32_t parentPart;    // not used by callers
  uint32_t association;
  uint32_t outputFormat;
  uint32_t reserved;
  uint32_t nameKind;      // written by the callback that handles the command
  char* path;             // kKitPathChars: the callback writes the file's path here
  KitLinkData* link;
};

extern "C" {
typedef KITERR (*DAINITPROC)();
typedef KITERR (*DADEINITPROC)();
typedef KITERR (*DAOPENDOCUMENTPROC)(KITHANDLE* document, uint32_t nameKind, const void* name, uint32_t flags);
typedef KITERR (*DASETOPTIONPROC)(KITHANDLE handle, uint32_t option, const void* value, uint32_t size);
typedef KITERR (*DAGETOPTIONPROC)(KITHANDLE handle, uint32_t option, void* value, uint32_t* size);
typedef KITERR (*DACLOSEDOCUMENTPROC)(KITHANDLE document);
typedef KITERR (*EXOPENEXPORTPROC)(KITHANDLE document, uint32_t outputFormat, uint32_t nameKind, const void* name,
                                   uint32_t flags, uintptr_t reserved, KITCALLBACK callback, uintptr_t callbackData,
                                   KITHANDLE* exportHandle);
typedef KITERR (*EXRUNEXPORTPROC)(KITHANDLE exportHandle);
typedef KITERR (*EXCLOSEEXPORTPROC)(KITHANDLE exportHandle);
}
