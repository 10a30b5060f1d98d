/*
 * Runs one download or upload through libcurl and turns its end into a status value, a COM result
 * and a text. runTransfer gives each call its own curl handle and a Context, which the callbacks
 * use to reach the device file and the shared progress counters. curl_easy_perform blocks and
 * calls them while it runs. A callback that fails on the device file leaves its error in the
 * Context, because curl's own code would not say why. A fetched file is committed only after curl
 * reports success.
 */
#include "curl_transfer.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "fetched_file.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/replacing_file.h"
#include "kvx/services/transfer_status.h"

namespace kvx::filetransfer {
namespace {

namespace s = kvx::services;
namespace fs = std::filesystem;

// A large receive buffer: a whole-file transfer is throughput. (The body
// still reaches writeBody in pieces of at most 16 KiB; FetchedFile gathers
// them into larger writes.)
constexpr long kBufferBytes = 512 * 1024;
// Any other scheme in the URL ends with CURLE_UNSUPPORTED_PROTOCOL, which classify reports as a
// bad request.
constexpr char kProtocols[] = "ftp,ftps,sftp,http,https,tftp,file";

// Transfers may start on several threads at once; call_once makes the later ones wait until the
// global setup has finished.
void initialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// What the callbacks share with the transfer.
struct Context {
  TransferProgress* progress = nullptr;
  // Set for a fetch, while `in` is set for an upload. Both point at locals of runTransfer, so a
  // Context must not outlive that call.
  FetchedFile* out = nullptr;
  std::ifstream* in = nullptr;
  uint32_t deviceError = 0;  // set when the device file failed
};

// Returning anything but the number of bytes offered makes curl stop. Bytes are counted in `moved`
// only once append has taken them.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<Context*>(user);
  const size_t bytes = size * count;
  if (const uint32_t error = context->out->append(std::string_view(data, bytes))) {
    context->deviceError = error;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
  }
  context->progress->moved.fetch_add(bytes, std::memory_order_relaxed);
  return bytes;
}

size_t readBody(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<Context*>(user);
  context->in->read(data, static_cast<std::streamsize>(size * count));
  const auto got = static_cast<size_t>(context->in->gcount());
  // The end of the file also yields 0 bytes, and returning 0 is how an upload ends normally; only
  // bad() tells a read error from it. If an error strikes after some bytes, those are sent first
  // and the next call aborts, as the stream stays bad.
  if (got == 0 && context->in->bad()) {
    context->deviceError = kvx::platform::error::kReadFault;
    return CURL_READFUNC_ABORT;
  }
  context->progress->moved.fetch_add(got, std::memory_order_relaxed);
  return got;
}

// A key that differs from the listed one and a host not listed at all are refused alike, and
// neither result adds anything to the known hosts file.
int acceptOnlyKnownHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void*) {
  return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

// curl passes 0 for a total it does not know, so `expected` then keeps its earlier value, such as
// the file size set before an upload. Returning nonzero would abort the transfer.
int reportProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t uploadTotal, curl_off_t) {
  auto* context = static_cast<Context*>(user);
  const curl_off_t total = downloadTotal > 0 ? downloadTotal : uploadTotal;
  if (total > 0) context->progress->expected.store(static_cast<uint64_t>(total), std::memory_order_relaxed);
  return 0;
}

// For failures found before curl runs, so no protocol or library code is filled in.
TransferOutcome failure(uint32_t statusValue, kvx::com::HRESULT result, std::string error) {
  TransferOutcome outcome;
  outcome.statusValue = statusValue;
  outcome.result = result;
  outcome.error = std::move(error);
  return outcome;
}

// Which status value and COM result a failed transfer gets.
void classify(CURLcode code, long reply, bool httpLike, TransferOutcome* outcome) {
  // Holds for every case that does not set a more precise result below.
  outcome->result = kvx::com::E_FAIL;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      outcome->statusValue = s::kTransferBadRequest;
      outcome->result = kvx::com::E_INVALIDARG;
      return;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
    case CURLE_WEIRD_SERVER_REPLY:
      outcome->statusValue = s::kTransferNoConnection;
      return;
    case CURLE_LOGIN_DENIED:
      outcome->statusValue = s::kTransferLoginRefused;
      outcome->result = kvx::com::E_ACCESSDENIED;
      return;
    case CURLE_HTTP_RETURNED_ERROR:
      // CURLOPT_FAILONERROR brings HTTP replies of 400 and above here. 401 and 407 ask for a login
      // at the server or the proxy; a 404, say, counts as refused by the remote side.
      if (reply == 401 || reply == 407) {
        outcome->statusValue = s::kTransferLoginRefused;
        outcome->result = kvx::com::E_ACCESSDENIED;
      } else {
        outcome->statusValue = s::kTransferRemoteRefused;
      }
      return;
    case CURLE_REMOTE_ACCESS_DENIED:
      // FTP answers a refused USER or PASS with 530 here too.
      if (!httpLike && reply == 530) {
        outcome->statusValue = s::kTransferLoginRefused;
        outcome->result = kvx::com::E_ACCESSDENIED;
      } else {
        outcome->statusValue = s::kTransferRemoteRefused;
      }
      return;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_TFTP_NOTFOUND:
    case CURLE_TFTP_PERM:
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_QUOTE_ERROR:
      outcome->statusValue = s::kTransferRemoteRefused;
      return;
    // Timeouts end here too, both while connecting and when a running transfer stalls.
    default:
      outcome->statusValue = s::kTransferBrokenOff;
      return;
  }
}

}  // namespace

// Blocks until the transfer has ended, and needs a `progress` that is not null.
TransferOutcome runTransfer(Direction direction, const std::string& url, const fs::path& deviceFile,
                            const TransferSettings& settings, TransferProgress* progress) {
  initialiseLibrary();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return failure(s::kTransferBrokenOff, kvx::com::E_OUTOFMEMORY, "the transfer library could not start");

  Context context;
  context.progress = progress;
  // Filled only for a fetch, so after the transfer it also tells whether there is a file to
  // commit.
  std::optional<FetchedFile> out;
  std::ifstream in;
  CURL* e = easy.get();
  if (direction == Direction::Fetch) {
    // What an earlier process killed in the middle of a fetch left here.
    if (const size_t removed = kvx::platform::ReplacingFile::removeAbandoned(deviceFile.parent_path()))
      kvx::platform::debugOutputf("file transfer: removed %zu unfinished file(s) of ended processes\n", removed);
    // Opened before anything is sent, so a path that cannot be written fails without contacting
    // the remote host.
    out.emplace(deviceFile);
    if (const uint32_t error = out->status())
      return failure(s::kTransferDeviceFile, error == kvx::platform::error::kAccessDenied ? kvx::com::E_ACCESSDENIED
                                                                                      : kvx::com::E_FAIL,
                     "the device file cannot be written (error " + std::to_string(error) + ")");
    context.out = &*out;
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Narrower than kProtocols: a redirect must not lead a web fetch to a file: or ftp: address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  } else {
    std::error_code ec;
    if (!fs::is_regular_file(deviceFile, ec))
      return failure(s::kTransferDeviceFile, kvx::com::E_FAIL, "the device file does not exist");
    const uint64_t size = fs::file_size(deviceFile, ec);
    in.open(deviceFile, std::ios::binary);
    // `ec` speaks for file_size and `in` for the open; either failing ends the upload before it
    // starts.
    if (ec || !in) return failure(s::kTransferDeviceFile, kvx::com::E_FAIL, "the device file cannot be read");
    context.in = &in;
    progress->expected.store(size, std::memory_order_relaxed);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(e, CURLOPT_READDATA, &context);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kBufferBytes);
  }

  // Starts empty so that, after a failure, an empty text shows curl wrote none and
  // curl_easy_strerror is used instead.
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kProtocols);
  // Keeps curl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
  // Without this an HTTP error page would count as success and be committed as the device file.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutSeconds));
  // Gives up when the speed stays below 1 byte per second for the stall time. There is no limit on
  // the whole duration, so a slow transfer that keeps moving may finish.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallTimeoutSeconds));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, settings.verifyTls ? 1L : 0L);
  // 2 demands that the certificate names the host; the peer check alone only proves that it was
  // issued by a trusted authority.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, settings.verifyTls ? 2L : 0L);
  if (!settings.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
  if (settings.verifyTls) {
    // An SFTP host proves itself by its key, as a TLS host by its
    // certificate: only a key listed for that host and port is accepted, so
    // a host never seen before is refused rather than trusted on first use.
    curl_easy_setopt(e, CURLOPT_SSH_KNOWNHOSTS, settings.knownHosts.c_str());
    curl_easy_setopt(e, CURLOPT_SSH_KEYFUNCTION, acceptOnlyKnownHostKey);
  }
  if (settings.hasCredentials) {
    curl_easy_setopt(e, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, settings.password.c_str());
  }
  // Despite its name this must be 0, or curl never calls reportProgress.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, reportProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &context);

  const CURLcode code = curl_easy_perform(e);
  long reply = 0;
  // Stays 0 when no reply came, for example when the host could not be reached.
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply);
  const std::string scheme = url.substr(0, url.find(':'));
  const bool httpLike = scheme == "http" || scheme == "https";

  TransferOutcome outcome;
  outcome.protocolCode = static_cast<uint32_t>(reply);
  outcome.libraryCode = static_cast<uint32_t>(code);
  // Success at curl is not enough for a fetch: if the commit fails, the outcome is a device file
  // error, though libraryCode still says CURLE_OK.
  if (code == CURLE_OK && out) {
    if (const uint32_t error = out->commit()) {
      outcome.statusValue = s::kTransferDeviceFile;
      outcome.result = kvx::com::E_FAIL;
      outcome.error = "the device file could not be completed (error " + std::to_string(error) + ")";
      return outcome;
    }
  }
  if (code == CURLE_OK) {
    outcome.statusValue = s::kTransferDone;
    outcome.result = kvx::com::S_OK;
    return outcome;
  }
  // Must come before classify, which would report the CURLE_WRITE_ERROR of a full disk as a broken
  // off transfer.
  if (context.deviceError) {
    outcome.statusValue = s::kTransferDeviceFile;
    outcome.result = kvx::com::E_FAIL;
    outcome.error = "the device file failed (error " + std::to_string(context.deviceError) + ")";
    return outcome;
  }
  classify(code, reply, httpLike, &outcome);
  outcome.error = errorText[0] ? errorText : curl_easy_strerror(code);
  return outcome;
}

}  // namespace kvx::filetransfer
