// The zip and unzip engines as the program binds them: the command records of DZIP32.DLL and DUNZIP32.DLL and their callbacks.
#pragma once
#include <climits>
#include <cstdint>

#include "Platform/Win32/WinTypes.h"

// Function codes.
#define UNZIP_CHECK 1    // the archive is read and its entries vetted; nothing is written
#define UNZIP_EXTRACT 8  // every entry matching the file patterns, with its folders, overwriting
#define ZIP_ADD 3        // every item of the list stored under its name (or under the name callback's)
#define ZIP_FOLDER 4     // the tree of the one folder of the list, each item named relative to that folder

// Results of the entry points.
#define DZ_OK 0
#define DZ_ERR_ARGUMENT 1     // a missing archive path, destination or list, or an unknown function
#define DZ_ERR_OPEN 2         // the archive cannot be opened or is not a zip archive
#define DZ_ERR_REFUSED 3      // an entry or the archive's totals are refused (see the engine)
#define DZ_ERR_WRITE 4        // a file or folder cannot be written
#define DZ_ERR_DATA 5         // an entry's data passes its declared size, fails its CRC or cannot be read
#define DZ_ERR_ENTRY_FILE 6   // the entry-file callback named no readable file for an item

// Message kinds sent to a message callback; an answer of 1 means yes.
#define DZ_MSG_REPLACE 3  // a file of an entry's name exists: replace it?

// The first argument of a percentage callback is reserved (0).
typedef int (*DZ_PERCENT_CALLBACK)(LONG_PTR reserved, int percent, void* data);
typedef int (*DZ_MESSAGE_CALLBACK)(int kind, LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, const char* text,
                                   void* data);
typedef int (*DZ_CALLBACK3)(LONG_PTR a, LONG_PTR b, void* data);
typedef int (*DZ_CALLBACK2)(LONG_PTR a, void* data);

// The unzip command record. The engine reads only the fields it has a use for; the others
// keep the defaults of TUnZipManager::initUNZIPCmdStruct.
struct UNZIPCMDSTRUCT {
  int32_t structSize;  // sizeof(UNZIPCMDSTRUCT)
  int32_t function;
  char* archivePath;
  int32_t reserved0C;
  char* filePatterns;  // quoted patterns separated by spaces; "*.*" (or none) matches every entry
  int32_t option14;  // default -1
  char* destination;
  int32_t reserved1C;
  int32_t reserved20;
  int32_t option24;  // 1 for an extraction
  int32_t reserved28;
  int32_t reserved2C;
  int32_t option30;  // default 1, 0 for an extraction
  int32_t option34;  // default 1; 0 for the importer's first extraction, 1 for its second
  int32_t option38;  // default 1
  DZ_CALLBACK3 callback3;
  void* callback3Data;
  DZ_PERCENT_CALLBACK percentCallback;
  void* percentData;
  int32_t reserved4C;
  int32_t reserved50;
  int32_t reserved54;
  int32_t reserved58;
  int32_t reserved5C;
  int32_t reserved60;
  DZ_MESSAGE_CALLBACK messageCallback;
  void* messageData;
  int16_t option6C;
  int32_t reserved6E;
  int32_t reserved72;
  DZ_CALLBACK2 callback2;
  void* callback2Data;
  int32_t reserved7E;
  int32_t reserved82;
  int32_t reserved86;
  int32_t reserved8A;
};

// What the entry-file callback receives for each item: the item's name, and the buffer into
// which it writes the path of the disk file whose bytes are stored under that name.
struct DZ_ENTRY_FILE {
  char filePath[PATH_MAX];
  char itemName[PATH_MAX];
};
typedef int (*DZ_ENTRY_FILE_CALLBACK)(DZ_ENTRY_FILE* record, void* data);
// For ZIP_ADD with a name callback the items are local files: filePath holds the item, itemName
// the name the engine would store (the path with "/" and no leading "/"); a non-empty itemName
// left by the callback is stored instead.
typedef int (*DZ_NAME_CALLBACK)(DZ_ENTRY_FILE* record, void* data);
typedef int (*DZ_STATUS_CALLBACK)(LONG_PTR a, LONG_PTR b, void* data);

// The zip command record; defaults from TZipManager::initZIPCmdStruct.
struct ZIPCMDSTRUCT {
  int32_t structSize;  // sizeof(ZIPCMDSTRUCT)
  int32_t function;
  char* archivePath;
  char* itemList;  // the archive names, each in double quotes, separated by one space
  DZ_PERCENT_CALLBACK percentCallback;
  void* percentData;
  DZ_STATUS_CALLBACK statusCallback;
  void* statusData;
  int32_t reserved20;
  int32_t reserved24;
  int32_t compression;  // 0 (stored) to 9; default 5
  int32_t reserved2C;
  int32_t useTempFolder;
  char* tempFolder;  // the engine writes the archive whole and renames it into place, wherever this points
  int32_t reserved38;
  int32_t reserved3C;
  int32_t reserved40;
  int32_t reserved44;
  int32_t reserved48;
  int32_t option4C;
  int32_t reserved50[17];  // 0x50 to 0x90
  DZ_MESSAGE_CALLBACK messageCallback;
  void* messageData;
  int16_t option9C;
  int16_t option9E;
  int32_t reservedA0;
  int32_t reservedA4;
  DZ_ENTRY_FILE_CALLBACK entryFileCallback;
  void* entryFileData;
  int32_t reservedB0;
  int32_t reservedB4;
  int32_t reservedB8;
  DZ_NAME_CALLBACK nameCallback;
  void* nameData;
};

typedef int (*DUNZIP_PROC)(UNZIPCMDSTRUCT* command);
typedef int (*DZIP_PROC)(ZIPCMDSTRUCT* command);
