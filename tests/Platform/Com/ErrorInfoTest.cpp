// Error information belongs to the thread that set it and is handed over once.
#include <gtest/gtest.h>

#include <thread>

#include "Platform/Com/AtlCom.h"

namespace {

// Sets error information on one thread and reads it from two, showing that each thread has its own
// slot and that reading empties it. CErrorSource serves only the last step, which asks an object
// which interfaces report errors.
class CErrorSource : public CComObjectRoot,
                     public CComCoClass<CErrorSource>,
                     public ISupportErrorInfoImpl<&IID_IDispatch> {
 public:
  BEGIN_COM_MAP(CErrorSource)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
};

TEST(ErrorInfo, BelongsToTheThreadAndIsHandedOverOnce) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"disk full"));
  create->SetSource(const_cast<LPOLESTR>(u"Publisher"));
  CComQIPtr<IErrorInfo> info(create);
  ASSERT_TRUE(info);
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);

  // Starts non-null so that the null result must come from the other thread's call.
  IErrorInfo* elsewhere = info;
  std::thread([&] { GetErrorInfo(0, &elsewhere); }).join();
  EXPECT_EQ(elsewhere, nullptr);

  CComPtr<IErrorInfo> got;
  // Takes the information out of the slot, so the next read gives S_FALSE and null.
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  CComBSTR text;
  got->GetDescription(&text);
  EXPECT_EQ(text, u"disk full");
  CComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again, nullptr);

  SetErrorInfo(0, info);
  // Null clears what the previous call stored.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);

  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(CErrorSource::CreateInstance(&support), S_OK);
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  // The template argument lists only IID_IDispatch.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
}

}  // namespace
