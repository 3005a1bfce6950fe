// TDHTMLExportManager: the exporter of a book as a Web book, zipped or wrapped in a self-extracting program.
#pragma once
#include "Data/Exchange/TExportManager.h"
#include "Platform/Com/Guid.h"
#include "Platform/Mfc/CString.h"

#include <set>
#include <string>

class TDHTMLResourceTable;
class TProgressHelper;
class TObjectModel;
class TBookModel;
struct IPelinorCache;
struct TDHTMLPageContext;
struct IHTMLDocument2;
struct IHTMLElement;
struct IWebBrowserTreeRoot;
struct IAnnotationProperties;

// The input of the self-extracting program's build, seven texts in this order.
struct TDHTMLAutorunInfo {
  CString archive;
  CString target;
  CString bookName;
  CString startPage;
  CString webBookFolder;
  CString iconName;
  CString readerVariablesName;
};

// What the passes over one book gather: the table of contents and the top chapters as script
// lines, the author, the title and the three branding slots.
struct TDHTMLExportContext {
  int tocCount = 0;
  int topChapterCount = 0;
  CString tocScript, chapterListScript;
  CString authorName, authorEmail, authorPhoto, title;
  CString logoImage, logoRedirect, bannerImage, bannerRedirect, indexImage, indexRedirect;
};

// One node of a menu walk; node numbers run in pre-order like the table of contents.
struct TDHTMLMenuContext {
  int node = 0;
  int position = -1;
  CString parentMenu;
  CString* script = nullptr;
  std::set<std::string>* used = nullptr;
};

// One manager per export call; its file table and book identifier live as long as it does.
// Progress goes to the request's callback: kind 1 texts, 3 begin, 4 end, 9 percentages.
class TDHTMLExportManager : public TExportManager {
 public:
  TDHTMLExportManager();
  ~TDHTMLExportManager() override;

  // Output formats 1 and 2 and export type 1 only (anything else traced in a box); then the base check.
  bool checkRequest(TExportData* request, CString target) override;
  bool exportBooks(TExportData* request, CString target) override;
  bool exportAutorun(TExportData* request, CString archive, CString target) override;

  // Kind 9 with the global percentage, only when its integer value changed.
  void reportProgress();
  void sendText(unsigned textId);
  void sendText(unsigned textId, const CString& first);
  void sendText(unsigned textId, const CString& first, const CString& second);
  TProgressHelper* getProgressHelper() { return progress; }
  TDHTMLResourceTable* getFileTable() { return fileTable; }
  const CString& getTarget() const { return target; }
  // Made on first use, then the same for every file of this manager.
  GUID getBookId();

  // Resources: the cache file (or disk file) of a URL and its type; the Web book's reference
  // for a resource (0 set, 1 the URL stays); the relative path between two Web-book names;
  // a text made safe inside a script's string literal.
  // A file of the disk is taken only from diskFolder or below (none when it is empty).
  bool findCachedFile(const CString& url, CString& localFile, CString& mimeType,
                      const CString& diskFolder = CString());
  // Whether the URL's cache entry (the one findCachedFile takes) names a type of its own.
  static bool cachedEntryHasType(const CString& url);
  int localReferenceForUrl(const CString& url, const CString& referringUrl, TDHTMLPageContext* page,
                           CString& reference);
  // The folder holding a file: URL's file, with its final "/"; empty for any other address.
  static CString fileUrlFolder(const CString& url);
  static bool relativeReference(const CString& fromFolder, const CString& toName, CString& reference);
  static void escapeForScript(CString& text);

  // The engine over one loaded page, the page context its user data: each document's references
  // taken into the book (0 or S_OK rewritten, 1 nothing to do), the document saved with the
  // header and the sticker script between HEAD and BODY, then registered under a new name.
  static void processFrameDocument(IHTMLDocument2* document, void* pageContext);
  // The page's highlights marked in its loaded documents (when the request exports them); a highlight the
  // manager gives back with id 0 has its values written into the library.
  static void restoreHighlights(IWebBrowserTreeRoot* root, void* pageContext);
  static HRESULT makeAnnotationProperties(TObjectModel* highlighter, IAnnotationProperties** properties);
  static HRESULT fillHighlightProperties(TObjectModel* highlighter, IAnnotationProperties* properties);
  static HRESULT copyHighlightPropertiesToModel(IAnnotationProperties* properties, TObjectModel* highlighter);
  static void buildStickerScript(CString& text, void* document, void* pageContext);
  static void combineWithDocumentUrl(const CString& documentUrl, CString& url);
  static CString annotationColorText(DWORD colour);
  int localizeBodyBackground(IHTMLElement* body, const CString& documentUrl, TDHTMLPageContext* page);
  HRESULT localizeSource(IHTMLElement* element, const CString& documentUrl, TDHTMLPageContext* page);
  int localizeEmbeddedFile(const CString& url, const CString& documentUrl, TDHTMLPageContext* page,
                           CString& reference);
  HRESULT localizeLink(IHTMLElement* element, const CString& documentUrl, TDHTMLPageContext* page);

  // The archive: the payloads laid out, then the files of the table under their names.
  bool makeArchive(CString& archivePath);
  bool addTableFilesToArchive(const CString& archivePath);
  bool extractZipResource(unsigned id, const CString& folder, CString& path);
  static bool unzipArchive(const CString& archive, const CString& destination);
  static bool zipFolder(const CString& folder, const CString& archive);
  // The Web-book name of a local file, its entry taken out of the table; empty when none.
  CString archiveNameForFile(const CString& path);

  // The self-extracting program around a Web-book archive, made by the package builder; a
  // builder failure shows message 1096 and logs its code.
  bool buildAutorunPackage(const TDHTMLAutorunInfo& info);
  void reportAutorunError(int code);
  // Value "UserID" of the user's "Software\Tomelo\UserData"; empty when missing.
  static CString getAuthorUserId();

  int pageCount = 0;
  int pagesDone = 0;

  // The passes, in the order runPasses calls them, and the walk's steps.
  bool readAuthor(TBookModel* book, TDHTMLExportContext& context);
  bool writeStartPage();
  bool writeReaderVariables();
  bool writeBookIcon();
  bool exportBranding(TBookModel* book, TDHTMLExportContext& context);
  bool exportBrandingImage(TBookModel* book, int slot, CString& image, CString& redirect);
  bool writeAuthorEntry(TBookModel* book, TDHTMLExportContext& context);
  bool walkBook(TBookModel* book, TDHTMLExportContext& context);
  bool addIndexEntry(TDHTMLExportContext& context);
  bool writeBookScript(TDHTMLExportContext& context);
  bool exportNode(TObjectModel* node, TDHTMLExportContext& context);
  bool exportChapter(TObjectModel* chapter, TDHTMLExportContext& context);
  bool exportPageNode(TObjectModel* page, TDHTMLExportContext& context);
  bool exportPage(TObjectModel* page, TDHTMLExportContext& context);
  static int getDepth(TObjectModel* node);
  bool writeIndexPages(TDHTMLExportContext& context);
  bool writeUnavailablePage(const CString& title, const CString& url, CString& name);
  bool writeEmbedPage(const CString& title, const CString& url, CString& name);
  void writeMenuPage(TObjectModel* chapter, const CString& name, TDHTMLExportContext& context);
  void writeMenuNode(TObjectModel* node, TDHTMLMenuContext& menu);
  void writeChapterMenu(TObjectModel* chapter, TDHTMLMenuContext& menu);
  void writePageMenuItem(TObjectModel* page, TDHTMLMenuContext& menu);
  // A resource of the chain (of type given by name or number) written in 4096-byte blocks; false when missing.
  static bool extractResourceToFile(unsigned id, LPCSTR type, const CString& path);
  // A named resource of a module read as data; false when either is missing.
  static bool extractModuleResource(const CString& module, const CString& name, long type, const CString& path);

 protected:
  bool exportBook(TObjectModel* book);
  // The writing passes over the book, in order, each only while all before succeeded.
  virtual bool runPasses(TObjectModel* book);
  void record(const CString& file, const CString& name);
  void addTocEntry(TDHTMLExportContext& context, const CString& page, const CString& url, const CString& title,
                   int depth);
  bool exportChildren(TObjectModel* node, TDHTMLExportContext& context);

 private:
  TDHTMLAutorunInfo autorunInfo(TObjectModel* book, const CString& archive, const CString& programTarget);
  void sendKind(int kind);
  void removeWorkFolder();

  CString target;
  IPelinorCache* filterCache = nullptr;
  IPelinorCache* networkCache = nullptr;
  TDHTMLResourceTable* fileTable;
  TProgressHelper* progress;
  int lastPercent = 0;
  GUID bookId{};
  bool bookIdMade = false;
};
