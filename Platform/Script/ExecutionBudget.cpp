// The instruction budget of script runs, checked by the engine's execution-timeout hook.
#include "Platform/Script/ExecutionBudget.h"

#include <duktape.h>

#include <atomic>

#include "Platform/Script/ScriptEngine.h"

namespace tomelo::script {

namespace {

// About half a billion instructions: seconds of work, far beyond what a page's handler needs.
std::atomic<uint64_t> gBudget{500'000'000};
}  // namespace

// The engine asks every this many instructions.
constexpr uint64_t kInstructionsPerCheck = 256 * 1024;

void setInstructionBudget(uint64_t instructions) { gBudget = instructions; }
uint64_t instructionBudget() { return gBudget; }

ExecutionBudget* budgetOf(duk_context* ctx) {
  if (!ctx) return nullptr;
  duk_memory_functions functions{};
  duk_get_memory_functions(ctx, &functions);
  return static_cast<ExecutionBudget*>(functions.udata);
}

BudgetScope::BudgetScope(ExecutionBudget* budget) : budget_(budget) {
  if (!budget_ || budget_->depth++ > 0) return;
  budget_->checks = 0;
  budget_->spent = false;
}

BudgetScope::~BudgetScope() {
  if (budget_ && --budget_->depth == 0) budget_->spent = false;
}

}  // namespace tomelo::script

// Called by the engine between instructions: true stops the run (and keeps stopping it until it is out).
extern "C" int tomelo_script_out_of_budget(void* udata) {
  auto* budget = static_cast<tomelo::script::ExecutionBudget*>(udata);
  if (!budget || budget->depth == 0) return 0;
  if (budget->spent) return 1;
  uint64_t limit = tomelo::script::instructionBudget();
  if (limit && ++budget->checks * tomelo::script::kInstructionsPerCheck > limit) budget->spent = true;
  return budget->spent ? 1 : 0;
}
