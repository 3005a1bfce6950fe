// The picture filter: the document filter's machinery with the picture engine, holding its three references.
#include "Net/MimeFilter/TPelinorBmpMimeFilter.h"

TPelinorBmpMimeFilter::TPelinorBmpMimeFilter() : m_machine(&GetImageExportEngine, true) {}
