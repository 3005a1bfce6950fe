// Chains of references longer than any thread's stack could follow by recursion: written and read on a thread with the default stack, and cut with a warning where the stack ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "Data/Exchange/Xml/TDeepStack.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TModelIterator.h"
#include "Os/Utils/TPelinorUrl.h"
#include "tests/Data/Exchange/DocumentSession.h"

namespace {

using ContentPtr = TModelPtr<TContentModel>;

constexpr int kChain = 50000;

// Runs work on a new thread made with the default attributes, as a caller's thread would be,
// inside one update transaction as the callers of an export or an import hold it.
template <class Work>
void onDefaultThread(Work work) {
  std::thread thread([&] {
    CoInitialize(nullptr);
    {
      tldata::UpdateTransaction level;
      work();
      level.commit();
    }
    CoUninitialize();
  });
  thread.join();
}

// The length of the chain of first sub contents that starts at content.
int chainLength(TContentModel* content) {
  int length = 0;
  ContentPtr current(content);
  while (current && length <= kChain + 1) {
    ++length;
    std::unique_ptr<TModelIterator> subs(current->getSubContents());
    ContentPtr next;
    if (subs && subs->hasMoreElements()) next.Attach(static_cast<TContentModel*>(subs->nextElement()));
    current = next;
  }
  return length;
}

class DeepChain : public tlshare::test::DocumentSession {
 protected:
  ~DeepChain() override { TDeepStack::s_size = TDeepStack::kDefaultSize; }

  // A chain of that many contents, made from the far end so that no content has a super
  // content while it takes its sub content and the events stay short.
  void makeChain(int length) {
    tldata::UpdateTransaction level;
    ContentPtr below;
    for (int i = length - 1; i >= 0; --i) {
      ContentPtr content = made<TContentModel>(T_CONTENT_MODEL_NAME);
      // Stored in the internal form, as the library keeps its contents' URLs.
      content->setUrl(TPelinorUrl(CString(("http://example.com/part" + std::to_string(i)).c_str()), 7).extendedUrlString(true));
      if (below) content->addSubContent(below);
      below = content;
    }
    level.commit();
    head_ = below;
  }

  std::string exportChain() {
    TPtrArray models;
    TExportData request = xmlRequest(&models);
    request.includeContents = true;
    std::string document;
    onDefaultThread([&] { document = exportDocument({head_}, nullptr, &request); });
    return document;
  }

  // The length of the chain read from the document's first content.
  int importChain(const std::string& document) {
    int length = 0;
    onDefaultThread([&] {
      TObjectModel* head = read(document).getModelObject(T_CONTENT_MODEL_NAME, "1");
      ASSERT_TRUE(head && head->isKindOf(T_CONTENT_MODEL_NAME));
      length = chainLength(static_cast<TContentModel*>(head));
    });
    return length;
  }

  ContentPtr head_;
};

TEST_F(DeepChain, FiftyThousandSubContentsAreWrittenAndReadWithoutOverflowing) {
  makeChain(kChain);
  const std::string document = exportChain();
  const std::string contents = bagOf(document, T_CONTENT_MODEL_NAME);
  size_t objects = 0;
  for (size_t at = contents.find("<PL_OBJECT ID"); at != std::string::npos; at = contents.find("<PL_OBJECT ID", at + 1))
    ++objects;
  EXPECT_EQ(objects, size_t(kChain));
  EXPECT_NE(document.find("[TContentModel;" + std::to_string(kChain) + "]"), std::string::npos)
      << "the last content is referenced by the one before it";
  EXPECT_EQ(importChain(document), kChain);
  EXPECT_EQ(traced().find("too deep"), std::string::npos);
}

TEST_F(DeepChain, PastTheEndOfItsStackTheWalkStopsWithAWarning) {
  const int chain = 5000;
  makeChain(chain);
  const std::string document = exportChain();
  TDeepStack::s_size = 2 << 20;
  const int length = importChain(document);
  EXPECT_GT(length, 100) << "what fits in the stack is read";
  EXPECT_LT(length, chain) << "the rest is left unresolved";
  EXPECT_NE(traced().find("The chain of references is too deep: the object of ID [TContentModel,"), std::string::npos);

  TPtrArray models;
  TExportData request = xmlRequest(&models);
  request.includeContents = true;
  TXMLExportManager exporter;
  exporter.checkRequest(&request, "Deep.zip");
  exporter.beginTables();
  onDefaultThread([&] {
    std::unique_ptr<XMLObjectModel> serializer(exporter.getXMLUtils()->createXMLModel(head_));
    serializer->writeObject(&exporter);
  });
  EXPECT_TRUE(exporter.hasObjectFailure()) << "an export that cannot hold the whole chain fails";
  EXPECT_NE(traced().find("The chain of references is too deep: an object of type [TContentModel] is left out"),
            std::string::npos);
  exporter.endTables();
}

TEST(DeepStack, RunsOnAStackOfItsOwnOnceAndCarriesExceptionsBack) {
  const char* outer = static_cast<const char*>(__builtin_frame_address(0));
  EXPECT_FALSE(TDeepStack::isActive());
  const char* inner = nullptr;
  const char* nested = nullptr;
  std::thread::id innerThread;
  TDeepStack::run([&] {
    inner = static_cast<const char*>(__builtin_frame_address(0));
    innerThread = std::this_thread::get_id();
    EXPECT_TRUE(TDeepStack::isActive());
    EXPECT_TRUE(TDeepStack::hasRoom());
    TDeepStack::run([&] { nested = static_cast<const char*>(__builtin_frame_address(0)); });
  });
  EXPECT_FALSE(TDeepStack::isActive());
  EXPECT_EQ(innerThread, std::this_thread::get_id()) << "the same thread";
  EXPECT_GT(std::abs(inner - outer), 1 << 20) << "another stack";
  EXPECT_LT(std::abs(nested - inner), 1 << 16) << "a nested run stays on it";
  EXPECT_THROW(TDeepStack::run([] { throw 7; }), int);
  EXPECT_FALSE(TDeepStack::isActive()) << "left after a throw too";
}

}  // namespace
