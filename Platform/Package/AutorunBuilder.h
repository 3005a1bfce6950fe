// The self-extracting package builder: a project of templates and properties made into one program.
#pragma once

namespace tomelo::package {

// The builder's five calls; each answers 0 for success. Texts are 8-bit strings.
struct TAutorunBuilderCalls {
  int (*createProject)(const char* project);
  int (*addTemplate)(const char* templ, const char* project, const char* data);
  int (*setText)(const char* project, long id, const char* text);
  int (*setNumber)(const char* project, long id, long number);
  // Writes at property 101's path (mode 0755) the stub with everything the project names.
  int (*build)(const char* project, long flags);
};

// The result codes of the builder, beside 0.
enum TAutorunBuilderError {
  kProjectNotWritten = 1,
  kProjectNotRead = 2,
  kTemplateMissing = 3,
  kNoStub = 4,
  kNoTarget = 5,
  kFileNotRead = 6,
  kTargetNotWritten = 7,
};

// The calls in use: the builder's own unless a test put a table of its own in.
const TAutorunBuilderCalls& autorunBuilder();
// Null puts the builder's own calls back.
void setAutorunBuilder(const TAutorunBuilderCalls* calls);

}  // namespace tomelo::package
