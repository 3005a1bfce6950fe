// A binding: the protocol object a caller starts for a URL (through IInternetSession::CreateBinding), which finds
// the URL's handler, stacks MIME filters on its data and brings every report to the thread that started it.
#pragma once

#include "Platform/Net/Protocol.h"

namespace tomelo::net {

// A new binding with the caller's reference. Its IInternetProtocol is driven as any protocol is:
// - Start(url, sink, bindInfo, grfPI, reserved) on the thread that will pump the reports: the handler is the
//   newest namespace registration of the scheme whose Start does not answer INET_E_USE_DEFAULT_PROTOCOLHANDLER,
//   else the system's handler of the scheme (INET_E_UNKNOWN_PROTOCOL when there is none, INET_E_INVALID_URL for
//   a text without a scheme). A failing Start reports nothing.
// - The handler's reports reach the caller's sink only from PumpNetworkReports on that thread, in the order
//   made; its Switch calls come back to it as Continue there. A MIME type reported by the data's top layer
//   (BINDSTATUS_MIMETYPEAVAILABLE or BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) for which a MIME filter is
//   registered starts that filter in PI_FILTER_MODE on the data (once per type); a filter answering
//   INET_E_USE_DEFAULT_PROTOCOLHANDLER steps aside. The caller sees one ReportResult at most.
// - Read, Seek, LockRequest, UnlockRequest reach the top layer; Abort every layer; Terminate ends the binding,
//   drops reports still queued and releases the layers, the sink and the bind information.
// - IInternetBindInfo as seen by the layers: the caller's bind information (defaults without one), with
//   BINDSTRING_URL answered by the binding; IServiceProvider: the caller's sink's. IWinInetHttpInfo and
//   IWinInetInfo answer from the handler (not a filter).
// The caller's bind information and service provider may be asked from the handler's threads.
IInternetProtocol* NewBinding();
// The same, with handler (when not null) as the URL's handler for this binding, in place of the
// registrations; one that answers INET_E_USE_DEFAULT_PROTOCOLHANDLER leaves the choice to them.
IInternetProtocol* NewBinding(IInternetProtocol* handler);

}  // namespace tomelo::net
