// The printing engine's job steps, recorded and answered by the installed answerer.
#include "Interface/Utils/CPrintingEngine.h"

IMPLEMENT_DYNAMIC(CPrintingEngine, TWnd)

BEGIN_MESSAGE_MAP(CPrintingEngine, TWnd)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
std::vector<CPrintingEngine::Call>& recorded() {
  static std::vector<CPrintingEngine::Call> calls;
  return calls;
}
CPrintingEngine::Answerer& answerer() {
  static CPrintingEngine::Answerer installed;
  return installed;
}
}  // namespace

CPrintingEngine::CPrintingEngine() = default;
CPrintingEngine::~CPrintingEngine() = default;

BOOL CPrintingEngine::Create(CWnd* parent, UINT id) {
  recorded().push_back({"create", nullptr, static_cast<int>(id)});
  return CWnd::Create(nullptr, "CPrintingEngine", WS_CHILD | WS_VISIBLE, CRect(-10, -10, 0, 0), parent, id);
}

void CPrintingEngine::setUpper(int upper) {
  m_nUpper = upper;
  recorded().push_back({"upper", nullptr, upper});
}

void CPrintingEngine::step(int position) { recorded().push_back({"step", nullptr, position}); }

bool CPrintingEngine::print(TPageModel* item, int mode) {
  m_nMode = mode;
  recorded().push_back({"print", item, mode});
  // A copy: the answerer may install another one.
  Answerer answer = answerer();
  return answer ? answer(item, mode) : true;
}

void CPrintingEngine::OnDestroy() {
  recorded().push_back({"destroy", nullptr, 0});
  TWnd::OnDestroy();
}

void CPrintingEngine::setAnswerer(Answerer answer) { answerer() = std::move(answer); }
const std::vector<CPrintingEngine::Call>& CPrintingEngine::calls() { return recorded(); }
void CPrintingEngine::clearCalls() { recorded().clear(); }
