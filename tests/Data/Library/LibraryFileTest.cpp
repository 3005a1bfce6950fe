// A small library read back field by field by a second process elsewhere in memory; kind tests; the schema.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "Data/TAnnotation.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TContent.h"
#include "Data/TContextObject.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TMediaLibrary.h"
#include "Data/TMediumShellLink.h"
#include "Data/TPropertyObject.h"
#include "Data/TSubscription.h"
#include "tests/Data/Library/LibrarySession.h"

using namespace vl_vlt;
using tldata::test::drain;
using tldata::test::LibrarySession;

namespace {

// Builds a small library, prints it as text with Dump, and has a second process open the same
// database at another address and print it again; both texts must be equal. setRoot() and
// rootObject() store and fetch the named entry objects, both using ts() for the type, and Dump
// starts from those names. Two more tests compare isKindOf() with the expected class tree and
// check that the type names are known to the engine between TLDataStart() and TLDataStop() only.
// The database must be committed and closed before another process or a stop of the library takes
// over.
template <class T>
vl_typespec* ts() {
  return tldata::typespecOf<T>();
}

// Gives null if the database has no root of that name. T must be the type that setRoot() was
// called with, as the value is cast back to it without a further check.
template <class T>
T* rootObject(vl_database* db, const char* name) {
  vl_database_root* root = db->find_root(name);
  return root ? static_cast<T*>(root->get_value(ts<T>())) : nullptr;
}

template <class T>
void setRoot(vl_database* db, const char* name, T* object) {
  db->create_root(name)->set_value(object, ts<T>());
}

// Every field the library's classes keep, as text, walking from the five roots.
class Dump {
 public:
  // The database is only borrowed: whoever makes the Dump opens and closes it, and keeps a
  // transaction open while text() runs.
  explicit Dump(vl_database* db) : db_(db) {}

  // Call it once for each Dump, since the output gathers in out_ and a second call would append to
  // the first. Only the library is required; the other roots are skipped when they are missing.
  std::string text() {
    auto* library = rootObject<TMediaLibrary>(db_, "MediaLibrary Root");
    if (!library) return "no library";
    out_ << "library " << container(library) << "\n";
    for (auto* box : drain<TGenericContainer>(library->getContainers())) {
      out_ << " case " << container(box) << "\n";
      // Written with this-> because the loop variable has the same name as the method and hides
      // it. The walk goes two levels deep and takes whatever a case holds for a shelf, which is
      // how buildLibrary() fills its cases.
      for (auto* shelf : drain<TMediaShelf>(box->getContainers())) this->shelf(shelf, "  ");
    }
    shelf(library->getSystemShelf(), " system ");
    shelf(library->getUserShelf(), " user ");
    contents(rootObject<TContentsBag>(db_, "ContentsBag Root"));
    annotations(rootObject<TAnnotationsBag>(db_, "AnnotationsBag Root"));
    context(rootObject<TContextObject>(db_, "Context Object"));
    if (auto* store = rootObject<TMediumShellLinksStore>(db_, "MediumShellLinksStore Root"))
      for (auto* link : drain<TMediumShellLink>(store->getLinks()))
        out_ << "link to " << name(link->getMedium()) << "\n";
    return out_.str();
  }

 private:
  // Objects are shown by name or title and never by address, as the addresses differ between the
  // two processes. A missing object prints as "-".
  static std::string name(TMedium* m) { return m ? std::string(m->getName()) : "-"; }
  static std::string title(TPage* p) { return p ? "'" + std::string(p->getTitle()) + "'" : "-"; }

  // Serves the library, its cases and the shelves alike. The parent is shown by its name, so
  // objects that can be parents need names that tell them apart.
  static std::string container(TGenericContainer* c) {
    std::ostringstream s;
    s << c->getClassName() << " '" << c->getName() << "' at " << c->getLocation() << " parent "
      << (c->getParent() ? std::string(c->getParent()->getName()) : "-");
    return s.str();
  }

  // Prints a property object as its name and its fields, such as ReadProtected=true. No object at
  // all gives "{}".
  static std::string fields(TPropertyObject* object) {
    if (!object) return "{}";
    std::ostringstream s;
    s << "{" << object->getObjectName();
    std::vector<std::string> names;
    std::unique_ptr<TStringIterator> it(object->getFieldNames());
    while (it && it->hasMoreElements()) names.emplace_back(it->nextElement());
    // Sorted so that the text does not depend on the order in which the object hands out its field
    // names.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      CString text;
      LONG number;
      bool flag;
      s << " " << n << "=";
      // The type of a field is not known here, so the getters are tried in turn and the first that
      // succeeds decides how the value is printed. A field that none of the three can read prints
      // as its name and "=" alone.
      if (object->getString(n.c_str(), text))
        s << "'" << text << "'";
      else if (object->getLong(n.c_str(), number))
        s << number;
      else if (object->getBool(n.c_str(), flag))
        s << (flag ? "true" : "false");
    }
    return s.str() + "}";
  }

  void shelf(TMediaShelf* shelf, const char* indent) {
    out_ << indent << container(shelf) << " colour " << shelf->getColor() << "\n";
    for (auto* m : drain<TMedium>(shelf->getMediums())) {
      // The parent is used without a null check. That holds because addMedium() makes the shelf
      // the parent of each medium it takes.
      out_ << indent << " " << m->getClassName() << " '" << m->getName() << "' at " << m->getLocation()
           << (m->isAliased() ? " aliased" : "") << " parent '" << m->getParent()->getName() << "'";
      // Asks for the keys in use, the three of the system books and "mine" from buildLibrary(). A
      // medium under another key prints without one, so a new key in buildLibrary() has to be
      // added here.
      for (const char* key : {"Surf Book", "Catalog Book", "Preference Book", "mine"})
        if (shelf->findMediumByKey(key) == m) out_ << " key '" << key << "'";
      out_ << "\n" << indent << "  security " << fields(m->getProperty("Security Properties")) << "\n";
      // Only the name of the aliased book is printed, not its contents, so a book is written out
      // in full just where it stands on a shelf.
      if (m->isKindOf("TBookAlias"))
        out_ << indent << "  aliases " << name(static_cast<TBookAlias*>(m)->getAliasedBook()) << "\n";
      if (m->isKindOf("TBook")) book(static_cast<TBook*>(m), std::string(indent) + "  ");
    }
  }

  void book(TBook* b, const std::string& indent) {
    TPropertyObject* defaults = b->getProperty("DEFAULT_PROPERTY");
    CString id;
    if (defaults) defaults->getString("BookID", id);
    out_ << indent << "id " << id << " style " << b->getBookStyle() << " primary " << title(b->getPrimaryPage())
         << " secondary " << title(b->getSecondaryPage()) << " selected " << title(b->getSelectedPage()) << "\n";
    out_ << indent << "author " << fields(b->getProperty("Author Properties")) << "\n";
    // Page positions in a book start at 1 and include the count, unlike the positions of media on
    // a shelf, which start at 0.
    for (int i = 1; i <= b->getPagesBeforeSummaryCount(); ++i)
      out_ << indent << "before " << page(b->getPageBeforeSummaryAt(i)) << "\n";
    out_ << indent << "pages";
    for (int i = 1; i <= b->getPageCount(); ++i) out_ << " " << title(b->getPageAt(i));
    out_ << "\n";
    // The summary and the index are chapters and so pages themselves, which lets tree() print them
    // like any other page.
    tree(b->getSummary(), indent);
    tree(b->getIndex(), indent);
  }

  std::string page(TPage* p) {
    std::ostringstream s;
    s << p->getClassName() << " " << title(p) << " " << p->getNumber().toString() << " at " << p->getPosition()
      << " in " << title(p->getChapter()) << " of " << name(p->getBook());
    if (TContent* c = p->getContent()) s << " shows " << c->getUrl();
    // Chapters, summaries and indexes are dividers too, so they also print a colour.
    if (p->isKindOf("TDivider")) s << " colour " << static_cast<TDivider*>(p)->getColor();
    s << " annotations " << p->getAnnotationCount() << " " << fields(p->getProperty("DEFAULT_PROPERTY"));
    return s.str();
  }

  // Prints a page and then what it lists, one space deeper for each level: the summary of Paris
  // leads to Food, Food to Wine. The recursion ends at pages that list nothing, so no page may
  // contain itself, directly or further down.
  void tree(TPage* p, const std::string& indent) {
    out_ << indent << page(p) << "\n";
    for (auto* entry : drain<TPage>(p->getPages())) tree(entry, indent + " ");
  }

  void contents(TContentsBag* bag) {
    if (!bag) return;
    std::vector<TContent*> all = drain<TContent>(bag->getContents());
    std::sort(all.begin(), all.end(), [](TContent* a, TContent* b) { return a->getUrl() < b->getUrl(); });
    for (TContent* c : all) {
      // "filed" prints 1 if the bag finds this content under its present URL and 0 otherwise, as
      // for a content renamed after it was added.
      out_ << "content " << c->getUrl() << " " << c->getMime() << " filed " << bag->containsContent(c) << " pages";
      for (auto* p : drain<TPage>(c->getPages())) out_ << " " << title(p);
      out_ << " subs";
      // The photo never gets a sub content, so its getSubContents() is null here and drain() has
      // to take that as an empty list.
      for (auto* s : drain<TContent>(c->getSubContents())) out_ << " " << s->getUrl();
      out_ << " supers";
      for (auto* s : drain<TContent>(c->getSuperContents())) out_ << " " << s->getUrl();
      out_ << "\n";
    }
  }

  void annotations(TAnnotationsBag* bag) {
    if (!bag) return;
    for (auto* a : drain<TAnnotation>(bag->getAnnotations())) {
      // The page is used without a null check, so each annotation in the bag needs one;
      // buildLibrary() sets it before the add. The last word compares the two directions: the
      // annotation names the page, and the page must list the annotation.
      out_ << a->getClassName() << " on " << title(a->getPage()) << " colour " << a->getColor() << " '"
           << a->getTextContent() << "'" << (a->getPage()->containsAnnotation(a) ? " listed" : " UNLISTED");
      // A keywords sticker is a sticker as well, so it prints its position and size here and its
      // words in the next step.
      if (a->isKindOf("TSticker")) {
        auto* s = static_cast<TSticker*>(a);
        out_ << " at " << s->getPosition().x << "," << s->getPosition().y << " size " << s->getSize().x << "x"
             << s->getSize().y;
      }
      if (a->isKindOf("TKeywordsSticker"))
        for (auto* k : drain<TKeyword>(static_cast<TKeywordsSticker*>(a)->getKeywords()))
          out_ << " #" << k->getKeyword();
      if (a->isKindOf("THighlighter"))
        out_ << " range " << static_cast<THighlighter*>(a)->getIndexBegin() << "-"
             << static_cast<THighlighter*>(a)->getIndexEnd();
      out_ << "\n";
    }
  }

  void context(TContextObject* c) {
    if (!c) return;
    out_ << "context mode " << c->getViewMode() << " case " << c->getBookCase() << " online " << c->isOnline()
         << " wizard " << c->isWizardMode() << " book " << name(c->getBook()) << " "
         << fields(c->getProperty("DEFAULT_PROPERTY")) << "\n";
  }

 private:
  vl_database* db_;
  std::ostringstream out_;
};

class LibraryFile : public LibrarySession {
 protected:
  TPage* page(const char* title) {
    auto* p = make<TPage>();
    p->setTitle(title);
    return p;
  }
  TChapter* chapter(const char* title) {
    auto* c = make<TChapter>();
    c->setTitle(title);
    return c;
  }

  // Two cases with shelves, a book of two chapters with pages, annotations on a page,
  // contents shared by two pages, the context and a shell link.
  void buildLibrary() {
    auto* library = make<TMediaLibrary>();
    library->setName("Library");
    // Dump finds an object only through a root or through objects reached from one, so each top
    // object is stored under the name that text() asks for.
    setRoot(db_, "MediaLibrary Root", library);
    TMediaShelf* europe = nullptr;
    const char* caseNames[] = {"Travel", "Work"};
    for (int i = 0; i < 2; ++i) {
      auto* box = make<TMediaCase>();
      box->setName(caseNames[i]);
      // addContainer() sets the location but not the parent, so the parent is set by hand here and
      // for the shelves below.
      box->setParent(library);
      library->addContainer(box, i);
      // Gives the first case two shelves and the second one: "Travel shelf 0", "Travel shelf 1"
      // and "Work shelf 0", with the colours 3, 4 and 3.
      for (int j = 0; j < 2 - i; ++j) {
        auto* shelf = make<TMediaShelf>();
        shelf->setName((std::string(caseNames[i]) + " shelf " + std::to_string(j)).c_str());
        shelf->setColor(3 + j);
        shelf->setParent(box);
        box->addContainer(shelf, j);
        // Keeps the first shelf made, "Travel shelf 0", to take the book and its alias.
        if (!europe) europe = shelf;
      }
    }

    auto* paris = make<TBook>();
    paris->setName("Paris");
    paris->setLocation(1.5f);
    paris->setBookStyle(2);
    TPropertyObject* security = paris->getProperty("Security Properties");
    // A new book has this field as false, so true in the dump shows a changed value and not the
    // default.
    security->putBool("ReadProtected", true);
    security->putString("ReadPassword", "s3cret");
    europe->addMedium(paris, "mine");
    auto* alias = make<TBookAlias>();
    alias->setName("Paris again");
    alias->setLocation(2.0f);
    alias->setAliased(true);
    alias->setAliasedBook(paris);
    // Without a key, so the dump covers a medium that can be found only by its place or location.
    europe->addMedium(alias, "");

    TChapter* sights = chapter("Sights");
    TChapter* food = chapter("Food");
    TChapter* wine = chapter("Wine");
    TPage* tower = page("Tower");
    TPage* louvre = page("Louvre");
    TPage* cafe = page("Cafe");
    auto* divider = make<TDivider>();
    divider->setTitle("Break");
    divider->setColor(0x00FF8000);
    // The list needs one element type, hence the casts to TPage*. Each page is given its book here
    // so that the dump can name it.
    for (TPage* p : {static_cast<TPage*>(sights), static_cast<TPage*>(food), tower, louvre, cafe,
                     static_cast<TPage*>(wine), static_cast<TPage*>(divider)})
      p->setBook(paris);
    sights->addPage(tower);
    sights->addPage(louvre);
    food->addPage(cafe);
    // Wine is a chapter inside a chapter, which gives the tree a further level. It stays empty
    // itself.
    food->addPage(wine);
    food->addPage(divider);
    // The chapters go into the summary and also to the book itself; the dump reads the first with
    // tree() and the second with getPageAt().
    paris->getSummary()->addPage(sights);
    paris->getSummary()->addPage(food);
    paris->addPage(sights);
    paris->addPage(food);
    // Louvre is listed by its chapter and by the index, so one page is reached by two ways and
    // must print the same both times.
    paris->getIndex()->addPage(louvre);
    paris->setPrimaryPage(tower);
    paris->setSelectedPage(cafe);

    auto* contents = make<TContentsBag>();
    setRoot(db_, "ContentsBag Root", contents);
    auto* photo = make<TContent>();
    photo->setUrl("tlnet://paris/photo.jpg");
    photo->setMime("image/jpeg");
    auto* article = make<TContent>();
    article->setUrl("tlnet://paris/Article.htm");
    article->setMime("text/html");
    article->addSubContent(photo);
    // Added only now, since the bag files a content under the URL it has at that moment.
    for (TContent* c : {photo, article}) contents->addContent(c);
    tower->setContent(article);
    louvre->setContent(article);
    cafe->setContent(photo);

    auto* annotations = make<TAnnotationsBag>();
    setRoot(db_, "AnnotationsBag Root", annotations);
    auto* sticker = make<TKeywordsSticker>();
    sticker->setPosition(10, 20);
    sticker->setSize(120, 80);
    sticker->setColor(5);
    sticker->setTextContent("Climb early");
    for (const char* word : {"view", "queue"}) {
      auto* keyword = make<TKeyword>();
      keyword->setKeyword(word);
      sticker->addKeyword(keyword);
    }
    auto* marker = make<THighlighter>();
    marker->setIndexBegin(3);
    marker->setIndexEnd(9);
    // The three steps set three separate things that the dump reads: the annotation's page, the
    // page's own list and the bag of all annotations. Leaving out addAnnotation() on the page
    // would print UNLISTED.
    for (TAnnotation* a : {static_cast<TAnnotation*>(sticker), static_cast<TAnnotation*>(marker)}) {
      a->setPage(tower);
      tower->addAnnotation(a);
      annotations->addAnnotation(a);
    }

    auto* context = make<TContextObject>();
    context->setViewMode(3);
    context->setBookCase(1);
    context->setOnline(true);
    context->setBook(paris);
    setRoot(db_, "Context Object", context);
    auto* store = make<TMediumShellLinksStore>();
    auto* link = make<TMediumShellLink>();
    // Points to the alias and not to the book, so the dump must say "Paris again".
    link->setMedium(alias);
    store->addLink(link);
    setRoot(db_, "MediumShellLinksStore Root", store);
    // Dump does not print the subscription, as it follows no root or list to it.
    make<TSubscription>()->setPage(tower);
  }
};

TEST_F(LibraryFile, ReadBackFieldByFieldByASecondProcessAtAnotherAddress) {
  buildLibrary();
  // The commit writes the library out before it is read. The expected text is then made in a
  // read-only transaction, as the second process does it, so both dumps run under the same
  // conditions.
  vl_transaction::commit();
  vl_transaction::begin(vl_transaction::read_only);
  const std::string expected = Dump(db_).text();
  vl_transaction::commit();
  db_->close();
  // The database is closed before the child opens the file, and the pointer is cleared because it
  // is of no use after close().
  db_ = nullptr;
  // Guards against a comparison that proves nothing: two processes that both find no library would
  // also print equal texts.
  EXPECT_NE(expected.find("Paris"), std::string::npos);

  const std::string dumpPath = path_ + ".dump";
  // Runs the reader test below by its full name in a new process and hands it the two paths as
  // environment variables. The result must be 0 before the dump it wrote is worth reading.
  ASSERT_EQ(test::run_child_test("LibraryReader.DISABLED_DumpsTheLibrary",
                                 {"TLDATA_LIBRARY=" + path_, "TLDATA_DUMP=" + dumpPath}),
            0);
  std::ifstream in(dumpPath);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), expected);
}

// Takes only the plain data session as its base, because its database is the one the other process
// made; the test opens it into db_ itself.
class LibraryReader : public tldata::test::DataSession {};

// The DISABLED_ prefix makes GoogleTest pass over this test in a normal run. It works only as the
// child of the test above, which sets TLDATA_LIBRARY and TLDATA_DUMP.
TEST_F(LibraryReader, DISABLED_DumpsTheLibrary) {
  // A database made first takes the recorded place, so the library is mapped elsewhere and
  // every pointer and virtual table of its objects is relocated.
  const std::string squatterPath = test::temp_path("squatter.db");
  vl_database* squatter = vl_database::create(squatterPath.c_str(), 0600, 1, 0);
  db_ = vl_database::open(std::getenv("TLDATA_LIBRARY"), 1, 0, 0);
  ASSERT_NE(db_, nullptr);
  // Confirms that the two databases lie at different addresses. The squatter has to stay open
  // until the dump is done, or the place would be free again.
  EXPECT_NE(db_->as_start(), squatter->as_start());
  vl_transaction::begin(vl_transaction::read_only);
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the parent reads it.
  std::ofstream(std::getenv("TLDATA_DUMP")) << Dump(db_).text();
  // Each type name found among the stored objects must also be known to the engine in this
  // process, which did not create them.
  for (const auto& [type, count] : objectsByType()) EXPECT_NE(vl_typespec::get_typespec(type.c_str()), nullptr) << type;
  vl_transaction::commit();
  squatter->destroy();
}

TEST_F(LibraryFile, KindTestsWalkUpTheClassTree) {
  // Holds the names of all classes in the tree, including TDBObject, TMedium and TAnnotation,
  // which have no object of their own in the cases and are tested only as ancestors.
  const std::vector<std::string> all = {"TDBObject",
                                        "TDispatchNode",
                                        "TDispatchNodeRef",
                                        "TContent",
                                        "TContentsBag",
                                        "TMedium",
                                        "TBook",
                                        "TBookAlias",
                                        "TPage",
                                        "TDivider",
                                        "TChapter",
                                        "TIndex",
                                        "TSummary",
                                        "TSubscription",
                                        "TAnnotation",
                                        "TBookmark",
                                        "THighlighter",
                                        "TSticker",
                                        "TKeywordsSticker",
                                        "TKeyword",
                                        "TAnnotationsBag",
                                        "TGenericContainer",
                                        "TMediaCase",
                                        "TMediaContainer",
                                        "TMediaShelf",
                                        "TMediaLibrary",
                                        "TContextObject",
                                        "TMediumShellLink",
                                        "TMediumShellLinksStore"};
  struct Case {
    TDBObject* object;
    // The full set of names that the object must answer to, its own and those of all its
    // ancestors. The set is kept in sorted order, so the loop takes the object's own name from
    // getClassName().
    std::set<std::string> kinds;  // its class first
  };
  const Case cases[] = {
      {make<TDispatchNode>(), {"TDispatchNode", "TDBObject"}},
      {make<TDispatchNodeRef>(), {"TDispatchNodeRef", "TDBObject"}},
      {make<TContent>(), {"TContent", "TDispatchNodeRef", "TDBObject"}},
      {make<TContentsBag>(), {"TContentsBag", "TDBObject"}},
      {make<TBook>(), {"TBook", "TMedium", "TDispatchNodeRef", "TDBObject"}},
      {make<TBookAlias>(), {"TBookAlias", "TMedium", "TDispatchNodeRef", "TDBObject"}},
      {make<TPage>(), {"TPage", "TDBObject"}},
      {make<TDivider>(), {"TDivider", "TPage", "TDBObject"}},
      {make<TChapter>(), {"TChapter", "TDivider", "TPage", "TDBObject"}},
      {make<TIndex>(), {"TIndex", "TChapter", "TDivider", "TPage", "TDBObject"}},
      {make<TSummary>(), {"TSummary", "TChapter", "TDivider", "TPage", "TDBObject"}},
      {make<TSubscription>(), {"TSubscription", "TDBObject"}},
      {make<TBookmark>(), {"TBookmark", "TAnnotation", "TDBObject"}},
      {make<THighlighter>(), {"THighlighter", "TAnnotation", "TDBObject"}},
      {make<TSticker>(), {"TSticker", "TAnnotation", "TDBObject"}},
      {make<TKeywordsSticker>(), {"TKeywordsSticker", "TSticker", "TAnnotation", "TDBObject"}},
      {make<TKeyword>(), {"TKeyword", "TDBObject"}},
      {make<TAnnotationsBag>(), {"TAnnotationsBag", "TDBObject"}},
      {make<TGenericContainer>(), {"TGenericContainer", "TDispatchNodeRef", "TDBObject"}},
      {make<TMediaCase>(), {"TMediaCase", "TGenericContainer", "TDispatchNodeRef", "TDBObject"}},
      {make<TMediaContainer>(), {"TMediaContainer", "TGenericContainer", "TDispatchNodeRef", "TDBObject"}},
      {make<TMediaShelf>(), {"TMediaShelf", "TMediaContainer", "TGenericContainer", "TDispatchNodeRef", "TDBObject"}},
      {make<TMediaLibrary>(), {"TMediaLibrary", "TGenericContainer", "TDispatchNodeRef", "TDBObject"}},
      {make<TContextObject>(), {"TContextObject", "TDBObject"}},
      {make<TMediumShellLink>(), {"TMediumShellLink", "TDBObject"}},
      {make<TMediumShellLinksStore>(), {"TMediumShellLinksStore", "TDBObject"}},
  };
  for (const Case& c : cases) {
    const std::string own(c.object->getClassName());
    EXPECT_TRUE(c.kinds.count(own)) << own;
    // The name the object gives must lead to a type in the engine that carries the same name.
    EXPECT_EQ(vl_typespec::get_typespec(own.c_str())->get_name(), own);
    // Tests each object against every name, so a wrong yes is caught as well as a missing one: a
    // TBookAlias must be a TMedium but not a TBook.
    for (const std::string& name : all)
      EXPECT_EQ(c.object->isKindOf(name.c_str()), c.kinds.count(name) == 1) << own << " " << name;
    CString lower(own.c_str());
    lower.MakeLower();
    // Names are compared with case, so "tbook" is no kind of a TBook.
    EXPECT_FALSE(c.object->isKindOf(lower)) << own;
  }
}

TEST_F(LibraryFile, TheEngineKnowsTheSchemaWhileTheLibraryIsStarted) {
  // Goes beyond the classes derived from TDBObject: the strings, arrays, hash tables and page
  // numbers stored inside them need a type in the engine too.
  const char* schema[] = {"TDBStringArray",
                          "TDBPtrArray",
                          "TPageNumbering",
                          "TDBStringToPtrHashTable",
                          "TPropertyObject",
                          "TDBObject",
                          "TDBStringToStringHashTable",
                          "TDBString",
                          "TMedium",
                          "TDispatchNode",
                          "TDispatchNodeRef",
                          "TGenericContainer",
                          "TMediaContainer",
                          "TSummary",
                          "TBook",
                          "TPage",
                          "TIndex",
                          "TChapter",
                          "TDivider",
                          "TSubscription",
                          "TContent",
                          "TBookAlias",
                          "TAnnotation",
                          "TAnnotationsBag",
                          "TBookmark",
                          "TKeyword",
                          "TSticker",
                          "TKeywordsSticker",
                          "THighlighter",
                          "TContentsBag",
                          "TMediaCase",
                          "TMediaShelf",
                          "TMediaLibrary",
                          "TContextObject",
                          "TMediumShellLinksStore",
                          "TMediumShellLink",
                          "TVersioningObject"};
  // Makes a name added or dropped by accident stop the build instead of quietly changing what the
  // test covers.
  static_assert(std::size(schema) == 37);
  for (const char* name : schema) EXPECT_NE(vl_typespec::get_typespec(name), nullptr) << name;
  // The transaction and the database have to be finished before the library is stopped, since
  // stopping takes the types away that open objects rely on.
  vl_transaction::commit();
  db_->close();
  db_ = nullptr;
  TLDataStop();
  for (const char* name : schema) EXPECT_EQ(vl_typespec::get_typespec(name), nullptr) << name;
  // Starts the library again, so the test leaves it running as it found it.
  TLDataStart();
}

}  // namespace
