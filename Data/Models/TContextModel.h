// TContextModel: the state the whole user interface shares and that survives a restart (view mode, book case, current book, online and wizard flags).
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TObjectModel.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/Com/AtlBase.h"

class TBookModel;
class TContextModel;
class TContextObject;
struct IInternetStatus;
struct IModelSecuritySink;

// Registered on the context's last user book: a book put in the trash is no longer the one to
// come back to. The context pointer holds no reference: the context invalidates the listener
// before it goes.
class TContextTrashListener : public TPropertyChangeListener {
 public:
  explicit TContextTrashListener(TContextModel* context) : m_context(context) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TContextModel* m_context;
};

// Every setter writes through to the persistent context object, so that it always holds the
// last state, and fires its event with the caller's force flag (a forced call reaches the
// listeners without a change). A read-protected book becomes current only after the user has
// typed its password into the prompt; a refused check changes and fires nothing.
class TContextModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TContextModel)

 public:
  static constexpr char T_CHANGE_VIEW_MODE[] = "Context: ChangeViewMode";
  static constexpr char T_CHANGE_BOOK_CASE[] = "Context: ChangeBookCase";
  static constexpr char T_CHANGE_BOOK[] = "Context: ChangeBook";
  static constexpr char T_SWITCH_ONLINE_MODE[] = "Context: SwitchOnLineMode";

  // View modes of the main window.
  static constexpr int kLibraryMode = 1;
  static constexpr int kBookStandMode = 2;
  static constexpr int kBookMode = 4;
  static constexpr int kPageMode = 8;

  // Fields of a book's property objects that the context reads.
  static constexpr char kSecurityProperties[] = "Security Properties";
  static constexpr char kReadProtectedField[] = "ReadProtected";
  static constexpr char kReadPasswordField[] = "ReadPassword";
  static constexpr char kSystemBookField[] = "SystemBook";

  // The program-wide context: null before initGlobalContext and after exitGlobalContext.
  static TModelPtr<TContextModel> gContext;
  // The context of the library's root "Context Object" (made when missing); nothing when set.
  static void initGlobalContext();
  // Lets the current book go without an event or a write, then releases the context.
  static void exitGlobalContext();

  explicit TContextModel(TContextObject* object);
  ~TContextModel() override;

  // Loads the cached fields; the online flag comes from the connection status when there is one.
  int initialize() override;
  int destroy() override;

  // A new context with a persistent object of its own and this one's state; one reference for
  // the caller, null when it cannot be made.
  virtual TContextModel* duplicate();
  virtual void copyFrom(TContextModel* other);
  // Announces case, book and online state again, forced (the view mode is not re-announced).
  virtual void fireCurrentState();
  // 1 from construction until the first fireCurrentState: the views that show the current book wait for it.
  int getPendingAnnouncement() const { return m_pendingAnnouncement; }
  virtual int getViewMode();
  // Modes outside 1 to 8, and book or page mode without a current book, are ignored.
  virtual void setViewMode(int mode, bool force);
  virtual int getBookCase();
  virtual void setBookCase(int bookCase, bool force);
  // Null goes back to the last user book when a system book is current.
  virtual void setBook(TBookModel* book, bool force);
  virtual bool isOnline();
  // Switches the system's connected state too, when there is a connection status.
  virtual void setOnline(bool online, bool force);
  virtual bool isWizardMode();
  // Stored always, announced never.
  virtual void setWizardMode(bool wizard);
  // E_INVALIDARG for a null out; otherwise S_OK and the current book (or null) with a reference.
  virtual HRESULT getBook(TBookModel** book);
  // Null clears the prompt; protected books then fail their check at once.
  virtual void setPasswordPrompt(IModelSecuritySink* prompt);

  TContextObject* getDBContextObject();

 private:
  friend class TContextTrashListener;

  // Whether the book may become current: not read-protected, or its password typed exactly.
  bool passesReadCheck(TBookModel* book);
  static bool isSystemBook(TBookModel* book);
  // The location of the case whose shelf holds the book; false when it stands in none.
  static bool caseLocationOf(TBookModel* book, int& location);
  void rememberLastUserBook(TBookModel* book);
  void forgetLastUserBook();

  TModelPtr<TBookModel> m_lastUserBook;
  TContextTrashListener* m_trashListener;
  CComPtr<IInternetStatus> m_status;
  CComPtr<IModelSecuritySink> m_passwordPrompt;
  int m_pendingAnnouncement = 1;
  int m_viewMode = 0;
  int m_bookCase = 0;
  bool m_online = false;
  bool m_wizard = false;
  TModelPtr<TBookModel> m_book;
};
