// kvx_SnmpTarget: the manager side of SNMP version 1 over UDP.
//
// A target names one agent (a host and the agent port) and sends it one
// request at a time through a UDP socket of the caller's, then waits for the
// response that carries the same request id:
//
//   kvx_SnmpTarget target(kvx_String(u"127.0.0.1"));
//   kvx_SnmpMsg* response = target.sendAndWait(request, socket);
//   if (response && target.getErrorStatus() == kvx_SnmpTarget::ERR_OK) ...
//
// Request ids run 0, 1, 2, ... per target, one per call; every retry of a
// call repeats its id. The first attempt waits the initial timeout (1000 ms;
// 0 waits without limit) and each retry waits twice as long as the one
// before, so the defaults (3 retries) wait 1 + 2 + 4 + 8 s before giving up
// with ERR_TIMEOUT. Datagrams from another address, with another request
// id, or that do not decode are dropped while the wait goes on; a datagram
// that does not start with a SEQUENCE tag is unscrambled first (type 1, the
// library key). A request is scrambled when it asks for it
// (isEncryptionRequired).
//
// The agent port: the constructor with only a host reads the DWORD
// "AgentPort" under HKEY_LOCAL_MACHINE\Software\Velmora\SNMP, 161 when it is
// missing, not a DWORD or outside 1..65535; tools pass a port explicitly.
//
// The response returned by sendAndWait stays owned by the target and is
// valid until the next sendAndWait or the target's destruction. The socket
// is used, never closed. Failures raise non-continuable StatusExceptions
// without parameters: 0xC1940002 when the host cannot be resolved,
// 0xC1940003 when a receive fails (the target stays usable), 0xC1940005
// when sendAndWait is re-entered while a call is pending. Send failures do
// not escape: they end the call with ERR_SEND. One thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kvx/platform/export.h"
#include "kvx/snmp/host_address.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/wide_string.h"

class KVX_EXPORT kvx_SnmpTarget {
public:
  static constexpr int ERR_OK = 0;
  static constexpr int ERR_TIMEOUT = 100;
  static constexpr int ERR_SEND = 101;
  static constexpr uint32_t kDefaultAgentPort = 161;

  // The agent port comes from the registry setting (see above).
  explicit kvx_SnmpTarget(kvx_String host);
  kvx_SnmpTarget(kvx_String host, uint32_t port);
  ~kvx_SnmpTarget();
  kvx_SnmpTarget(const kvx_SnmpTarget&) = delete;
  kvx_SnmpTarget& operator=(const kvx_SnmpTarget&) = delete;

  // Repeats after the first attempt: n + 1 sends in all.
  void setRetryCount(int n) { retryCount_ = n; }
  // The first attempt's wait in milliseconds; 0 waits without limit.
  void setInitialTimeout(int ms) { initialTimeout_ = ms; }

  // Sends the request (unchanged) and returns the decoded response, or null
  // when none arrived. socket is an open UDP socket handle.
  kvx_SnmpMsg* sendAndWait(const kvx_SnmpMsg& request, unsigned int socket);

  // The held response's error status, else ERR_TIMEOUT or ERR_SEND (ERR_OK
  // before any call).
  int getErrorStatus() const;

  const kvx_String& getHostName() const { return hostName_; }
  uint32_t getPort() const { return port_; }
  // 0: SNMP version 1, the only version the target speaks.
  int32_t getVersion() const { return version_; }

private:
  // Returns the response or null; status_ tells why not.
  kvx_SnmpMsg* exchange(const unsigned char* request, int length, int32_t id, unsigned int socket);

  int32_t lastRequestId_;
  std::unique_ptr<kvx_InetAddress> host_;
  uint32_t port_;
  int32_t version_;
  bool scrambleReads_;
  bool scrambleWrites_;
  int32_t initialTimeout_;
  int32_t retryCount_;
  int32_t status_;
  std::unique_ptr<kvx_SnmpMsg> response_;
  std::unique_ptr<unsigned char[]> encodedRequest_;
  int encodedLength_;
  kvx_String hostName_;
  bool trace_;
  std::atomic<bool> pending_;  // a call is between its request and its reply
};

// The exported form of the success status.
KVX_EXPORT extern const int ERR_OK;
