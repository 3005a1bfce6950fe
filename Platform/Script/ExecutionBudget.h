// How much script one call into a heap may run before it is stopped, counted in bytecode instructions.
#pragma once

#include <cstdint>

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace tomelo::script {

// One per heap (its user data). The outermost call into the heap starts the count; calls the script makes
// back into it (through COM objects) share it. Once spent, the heap keeps refusing to run until that
// outermost call has returned: no try/catch of the script stops the unwinding.
struct ExecutionBudget {
  int depth = 0;
  uint64_t checks = 0;
  bool spent = false;
};

// The message of the error that stops a run over its budget.
inline constexpr char kOutOfBudget[] = "Script ran too long and was stopped";

// The budget of ctx's heap, or null.
ExecutionBudget* budgetOf(duk_context* ctx);

// Marks a call into the heap for as long as it lives.
class BudgetScope {
 public:
  explicit BudgetScope(ExecutionBudget* budget);
  ~BudgetScope();
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;

 private:
  ExecutionBudget* budget_;
};

}  // namespace tomelo::script
