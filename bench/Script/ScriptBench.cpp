// 200 ten-line texts, each through a new engine object, beside the same texts on one persistent site; per text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Data/Models/TMetaManager.h"
#include "Data/Script/TScriptEngine.h"
#include "Data/Script/TScriptGlobals.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/TestHome.h"

CComModule _Module;

namespace {

constexpr int kTexts = 200;

std::vector<BSTR> texts() {
  std::vector<BSTR> out;
  for (int n = 0; n < kTexts; ++n) {
    const std::string text = "var total = 0;\n"
                             "for (var i = 0; i < 10; i++) {\n"
                             "  total += i * " + std::to_string(n) + ";\n"
                             "}\n"
                             "var name = 'text ' + " + std::to_string(n) + ";\n"
                             "var parts = name.split(' ');\n"
                             "var joined = parts.join('-');\n"
                             "var object = { a: total, b: joined };\n"
                             "var size = object.a + object.b.length;\n"
                             "size;\n";
    std::u16string wide = tomelo::com::toUtf16(text);
    out.push_back(SysAllocStringLen(wide.data(), UINT(wide.size())));
  }
  return out;
}

void perText(benchmark::State& state) {
  state.counters["per_text"] = benchmark::Counter(kTexts, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_NewEngineForEachText(benchmark::State& state) {
  std::vector<BSTR> all = texts();
  for (auto _ : state) {
    for (BSTR text : all) {
      CComObject<TScriptEngine>* engine = nullptr;
      CComObject<TScriptEngine>::CreateInstance(&engine);
      engine->AddRef();
      if (engine->Execute(text) != S_OK) state.SkipWithError("a text failed");
      engine->Release();
    }
  }
  perText(state);
  for (BSTR t : all) SysFreeString(t);
}
BENCHMARK(BM_NewEngineForEachText)->Unit(benchmark::kMillisecond);

void BM_OnePersistentSite(benchmark::State& state) {
  std::vector<BSTR> all = texts();
  for (auto _ : state) {
    auto* site = new TScriptSite();
    site->CreateScriptEngine(0);
    IDispatch* globals = nullptr;
    TScriptGlobals::Make(&globals);
    site->AddGlobals(globals);
    globals->Release();
    for (BSTR text : all)
      if (site->ParseAndRun(text) != S_OK) state.SkipWithError("a text failed");
    site->Release();
  }
  perText(state);
  for (BSTR t : all) SysFreeString(t);
}
BENCHMARK(BM_OnePersistentSite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tomelo::test::isolateHome();
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  {
    CWinApp app("Tomelo");
    app.SetRegistryKey("Tomelo");
    if (TGlobalsDB::initDB() > E_INIT_DB_OPENED) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
    TPreferences::Purge();
  }
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  tomelo::test::removeTree(tomelo::test::homeRoot());
  return 0;
}
