// The texts of the publishing codes, and libcurl's results turned into them.
#include "Platform/Publish/PublishErrors.h"

#include <cstdio>

#include "Platform/Publish/WebPost.h"

namespace tomelo::publish {
namespace {

// Turns the outcome of a transfer into one HRESULT, and an HRESULT into a sentence. FromCurl
// weighs libcurl's result against the server's last status or reply; ErrorText looks for such a
// code first in the HTTP and FTP ranges, then among the single codes. Nothing is shared or kept
// between calls, so their order does not matter. A new code needs its sentence in ErrorText, or
// the user sees only its hexadecimal number.
const char* httpReason(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 423: return "Locked";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return nullptr;
  }
}

}  // namespace

std::string ErrorText(HRESULT code) {
  // A failure code is negative as a signed HRESULT; as an unsigned number it can be compared with
  // the two ranges, and the status is got back by subtracting the base.
  const uint32_t u = uint32_t(code);
  char text[160];
  // The range holds base + 400 to base + 599. Base + 404 gives "HTTP status 404 (Not Found)"; base
  // + 418 has no phrase in httpReason and gives the number alone.
  if (u >= WEBPOST_E_HTTP_BASE + 400 && u < WEBPOST_E_HTTP_BASE + 600) {
    long status = long(u - WEBPOST_E_HTTP_BASE);
    const char* reason = httpReason(status);
    if (reason)
      std::snprintf(text, sizeof text, "The Web server answered HTTP status %ld (%s).", status, reason);
    else
      std::snprintf(text, sizeof text, "The Web server answered HTTP status %ld.", status);
    return text;
  }
  // The same scheme for FTP, without a phrase: base + 550 gives "(reply 550)".
  if (u >= WEBPOST_E_FTP_BASE + 400 && u < WEBPOST_E_FTP_BASE + 600) {
    std::snprintf(text, sizeof text, "The FTP server refused the request (reply %ld).", long(u - WEBPOST_E_FTP_BASE));
    return text;
  }
  switch (code) {
    case S_OK: return "The operation completed.";
    case WEBPOST_E_CANCELLED: return "The publishing was cancelled.";
    case WEBPOST_E_CLEARTEXT_REFUSED:
      return "The password was not sent: this server takes it only unencrypted, which was not agreed for this site.";
    case WEBPOST_E_OTHER_SERVER: return "The address is not on the site's server.";
    case WEBPOST_E_TIMEOUT: return "The server did not answer in time.";
    case WEBPOST_E_INVALID_URL: return "The address is not valid for publishing.";
    case WEBPOST_E_UNRECOGNIZED_SCHEME: return "Publishing is possible to http, https, ftp, ftps and file addresses only.";
    case WEBPOST_E_NAME_NOT_RESOLVED: return "The server's name could not be found.";
    case WEBPOST_E_LOGIN_FAILURE: return "The server refused the user name or the password.";
    case WEBPOST_E_CANNOT_CONNECT: return "The server could not be reached.";
    case WEBPOST_E_CONNECTION_ABORTED: return "The connection to the server was closed.";
    case WEBPOST_E_CONNECTION_RESET: return "The connection to the server was reset.";
    case WEBPOST_E_CERTIFICATE: return "The server's certificate could not be verified.";
    case E_INVALIDARG: return "An argument is missing or not valid.";
    case E_OUTOFMEMORY: return "There is not enough memory.";
    case E_UNEXPECTED: return "The site is not connected.";
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): return "The site or the file does not exist.";
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND): return "The folder does not exist.";
    case HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED): return "Access is denied.";
    case HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS): return "A site of that name exists already.";
    case HRESULT_FROM_WIN32(ERROR_INVALID_NAME): return "The name is not valid.";
    case HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE): return "The path or the name is too long.";
    case HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER): return "The buffer is too small.";
    case HRESULT_FROM_WIN32(ERROR_DISK_FULL): return "There is no room left on the disk.";
    case HRESULT_FROM_WIN32(ERROR_READ_FAULT): return "A file to publish could not be read.";
    case HRESULT_FROM_WIN32(ERROR_WRITE_FAULT): return "A file could not be written.";
    default: break;
  }
  // E_FAIL, which FromCurl returns when nothing fits better, has no case above and comes out here
  // as "Error 0x80004005.".
  std::snprintf(text, sizeof text, "Error 0x%08X.", unsigned(u));
  return text;
}

// A libcurl result with a case of its own wins over the server's reply; the reply counts only for
// CURLE_OK and for the results that fall to the default. So a timeout stays a timeout, even when a
// status had come before it.
HRESULT FromCurl(CURLcode result, long response, bool ftp) {
  switch (result) {
    // Not yet a success: unless told to fail on them, libcurl ends an HTTP transfer with CURLE_OK
    // on error statuses too, so the response is still tested after the switch.
    case CURLE_OK: break;
    case CURLE_UNSUPPORTED_PROTOCOL: return WEBPOST_E_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return WEBPOST_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return WEBPOST_E_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR: return WEBPOST_E_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return WEBPOST_E_CERTIFICATE;
    case CURLE_OPERATION_TIMEDOUT: return WEBPOST_E_TIMEOUT;
    case CURLE_LOGIN_DENIED: return WEBPOST_E_LOGIN_FAILURE;
    case CURLE_ABORTED_BY_CALLBACK: return WEBPOST_E_CANCELLED;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY: return WEBPOST_E_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return WEBPOST_E_CONNECTION_RESET;
    case CURLE_READ_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE: return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    case CURLE_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    case CURLE_REMOTE_FILE_NOT_FOUND: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case CURLE_REMOTE_DISK_FULL: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    default:
      // The server's reply says more than a general libcurl failure: CURLE_UPLOAD_FAILED with FTP
      // reply 550 becomes the code for 550, and only without a reply from 400 to 599 does it
      // become E_FAIL.
      if (response >= 400 && response < 600) return ftp ? WebPostFtpReply(response) : WebPostHttpStatus(response);
      return result == CURLE_REMOTE_ACCESS_DENIED ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : E_FAIL;
  }
  if (response >= 400 && response < 600) {
    // A 401 after a completed HTTP transfer gets the code that CURLE_LOGIN_DENIED gives, so a
    // refused login looks the same to the caller whichever way libcurl reports it. It must be
    // tested before the general mapping, which would return the bare status.
    if (!ftp && response == 401) return WEBPOST_E_LOGIN_FAILURE;
    return ftp ? WebPostFtpReply(response) : WebPostHttpStatus(response);
  }
  // A response outside 400 to 599, including 0 for none, does not spoil a transfer that libcurl
  // finished.
  return S_OK;
}

}  // namespace tomelo::publish
