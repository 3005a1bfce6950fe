// The system's handler of http:, https: and ftp: URLs, on libcurl.
#pragma once

#include "Platform/Net/Protocol.h"

namespace tomelo::net {

// Start (on the thread that drives the request) reads the bind information, the user agent
// (BINDSTRING_USER_AGENT, else the registry's "User Agent") and the extra headers of the sink's IHttpNegotiate,
// then transfers on one of the process's transfer threads, whose libcurl handle keeps its connections alive
// for the next requests (names and TLS sessions shared by all), with TLS peers verified. Every report is made from Continue:
// the worker asks for it with Switch. Reports, in order: BINDSTATUS_REDIRECTING with each hop's target;
// OnResponse to the negotiator; BINDSTATUS_MIMETYPEAVAILABLE with the declared type weighed by FindMimeFromData
// against the first bytes (without a declared type only a type the data shows: no "text/plain" nor
// "application/octet-stream"); ReportData as data comes, the last with BSCF_LASTDATANOTIFICATION; ReportResult:
// S_OK (dwError the HTTP status from 400 on, whose body is delivered as any other), INET_E_REDIRECT_FAILED with
// the target for a redirect to another scheme or past 20 hops, the reason given to Abort, or the transfer's
// failure (INET_E_RESOURCE_NOT_FOUND, INET_E_CANNOT_CONNECT, INET_E_CONNECTION_TIMEOUT, INET_E_SECURITY_PROBLEM
// ..., with libcurl's text). IWinInetHttpInfo answers from the final response once its headers are in.
IInternetProtocol* NewHttpProtocol();

}  // namespace tomelo::net
