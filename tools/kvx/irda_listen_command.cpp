// kvx irda listen: a device in range of the instance's local IrDA
// transport, offering one service, for technicians and tests. What a
// connected peer sends is written to stdout as it arrives; with --echo it
// is also sent back.
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "kvx/platform/irda.h"
#include "kvx/platform/wait_result.h"

namespace kvx::tools {

namespace {

namespace p = kvx::platform;

struct ListenOptions {
  std::string service;
  std::string device = "kvx-peer";
  bool echo = false;
  bool once = false;
};

[[noreturn]] void fail(int exitCode, const std::string& why) {
  std::cerr << "kvx: irda listen: " << why << "\n";
  throw CLI::RuntimeError(exitCode);
}

// Serves one peer until it leaves (or an echo can no longer reach it).
void servePeer(p::StreamSocket& peer, bool echo) {
  char chunk[4096];
  for (;;) {
    size_t length = 0;
    uint32_t error = 0;
    if (peer.receive(chunk, sizeof chunk, &length, &error) != p::StreamReceiveResult::Data) return;
    std::cout.write(chunk, static_cast<std::streamsize>(length));
    std::cout.flush();
    if (echo && peer.sendAll(chunk, length) != 0) return;
  }
}

void listen(const ListenOptions& options) {
  p::IrdaListener listener;
  const uint32_t error = p::IrdaListener::listen(options.device, options.service, &listener);
  if (error == 10022)
    fail(2, "a device or service name is 1 to 24 (device: 32) letters, digits, '.', '_' or '-'");
  if (error == 10048) fail(1, "device " + options.device + " already offers " + options.service);
  if (error != 0) fail(1, "can't listen (socket error " + std::to_string(error) + ")");
  std::cerr << "kvx: irda listen: device " << options.device << " offers " << options.service << std::endl;
  do {
    p::StreamSocket peer;
    const uint32_t accepted = listener.accept(p::kInfinite, &peer);
    if (accepted != 0) fail(1, "can't accept a peer (socket error " + std::to_string(accepted) + ")");
    servePeer(peer, options.echo);
  } while (!options.once);
}

}  // namespace

void addIrdaCommand(CLI::App& app) {
  auto options = std::make_shared<ListenOptions>();
  CLI::App* irda = app.add_subcommand("irda", "the local IrDA transport of the instance (docs/kvx-connect.md)");
  irda->require_subcommand(1);
  CLI::App* listenCommand = irda->add_subcommand("listen", "be a device in range that offers SERVICE");
  listenCommand->add_option("SERVICE", options->service, "the service name peers connect to")->required();
  listenCommand->add_option("--device", options->device, "the device name to be seen under (default kvx-peer)");
  listenCommand->add_flag("--echo", options->echo, "send back what arrives");
  listenCommand->add_flag("--once", options->once, "end when the first peer leaves");
  listenCommand->callback([options] { listen(*options); });
}

}  // namespace kvx::tools
