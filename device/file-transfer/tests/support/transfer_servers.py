"""Real transfer peers for the file-transfer tests and benchmarks.

    transfer_servers.py ftp ROOT [USER PASSWORD]
    transfer_servers.py ftps ROOT [USER PASSWORD]
    transfer_servers.py http ROOT [stall-after-bytes]
    transfer_servers.py https ROOT [stall-after-bytes]
    transfer_servers.py tftp ROOT
    transfer_servers.py sftp ROOT USER PASSWORD

Each serves ROOT on 127.0.0.1 at a free port, prints "PORT <n>" on a line
of its own once it accepts connections, and runs until killed. A peer that
needs a module this machine lacks prints "UNAVAILABLE <why>" instead and
ends.

ftp: pyftpdlib; with USER and PASSWORD only that login is accepted (full
rights on ROOT), otherwise anonymous logins with full rights.
ftps: the same behind TLS from the first byte (implicit FTPS, as ftps://
URLs mean), data connections too; needs pyOpenSSL.
http: GET and HEAD of files under ROOT, and PUT, which stores the body under
the path (folders created). With stall-after-bytes, a GET sends that many
bytes of the body and then stops sending without closing, so that a client
can be caught in the middle of a transfer.
https: the same behind TLS.
tftp: read and write requests in octet mode (RFC 1350); options are
ignored, which the RFC 2347 client must accept, so blocks are 512 bytes.
sftp: asyncssh's SFTP server, password login of USER only.

The TLS peers present tls/host-cert.pem (for 127.0.0.1 and localhost),
issued by tls/test-ca.pem.
"""
import http.server
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time

TLS_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tls")
HOST_CERT = os.path.join(TLS_FOLDER, "host-cert.pem")
HOST_KEY = os.path.join(TLS_FOLDER, "host-key.pem")


def unavailable(why):
    print("UNAVAILABLE %s" % why, flush=True)
    sys.exit(0)


def implicit_tls_handler():
    try:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
    except ImportError:
        unavailable("pyftpdlib has no TLS without pyOpenSSL (python3-openssl)")

    class DataHandler(TLS_DTPHandler):
        """A data connection that takes part in the TLS handshake the client
        starts as soon as it connects, before it sends its command (pyftpdlib
        reads nothing from a data connection before the command and closes
        one that has bytes waiting)."""

        def readable(self):
            return self._ssl_accepting or super().readable()

    class ImplicitTlsHandler(TLS_FTPHandler):
        """TLS before the greeting, and on every data connection."""
        certfile = HOST_CERT
        keyfile = HOST_KEY
        tls_data_required = True
        dtp_handler = DataHandler

        @classmethod
        def get_ssl_context(cls):
            context = TLS_FTPHandler.get_ssl_context.__func__(cls)
            # Clients resume the control connection's session on the data
            # connections, which needs a session id context.
            context.set_session_id(b"transfer-peer")
            return context

        def handle(self):
            self.secure_connection(self.ssl_context)

        def handle_ssl_established(self):
            TLS_FTPHandler.handle(self)

    return ImplicitTlsHandler


def serve_ftp(root, user=None, password=None, tls=False):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    import warnings
    logging.basicConfig(level=logging.ERROR)
    warnings.simplefilter("ignore")
    authorizer = DummyAuthorizer()
    if user:
        authorizer.add_user(user, password, root, perm="elradfmwMT")
    else:
        authorizer.add_anonymous(root, perm="elradfmwMT")
    handler = implicit_tls_handler() if tls else FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


class Handler(http.server.SimpleHTTPRequestHandler):
    stall_after = None
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.stall_after is None:
            return super().do_GET()
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as f:
            self.wfile.write(f.read(self.stall_after))
        self.wfile.flush()
        time.sleep(3600)

    def do_PUT(self):
        path = self.translate_path(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        left = length
        with open(path, "wb") as f:
            while left > 0:
                chunk = self.rfile.read(min(left, 1 << 20))
                if not chunk:
                    break
                f.write(chunk)
                left -= len(chunk)
        self.send_response(201)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


class TlsServer(Server):
    """Each connection's TLS handshake on its own thread, so that a client
    that refuses the certificate holds up no one."""
    context = None

    def finish_request(self, request, client_address):
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


def serve_http(root, stall_after=None, tls=False):
    os.chdir(root)
    Handler.stall_after = stall_after
    if tls:
        TlsServer.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        TlsServer.context.load_cert_chain(HOST_CERT, HOST_KEY)
        server = TlsServer(("127.0.0.1", 0), Handler)
    else:
        server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


# TFTP (RFC 1350): opcodes and the block size without options.
RRQ, WRQ, DATA, ACK, ERROR = 1, 2, 3, 4, 5
BLOCK = 512


def tftp_error(sock, peer, code, text):
    sock.sendto(struct.pack("!HH", ERROR, code) + text.encode() + b"\0", peer)


def tftp_exchange(sock, peer, packet, expect):
    """Sends `packet` until the peer answers with `expect` (a function of
    the answer); the answer, or None when the peer went silent."""
    for _ in range(5):
        sock.sendto(packet, peer)
        sock.settimeout(1.0)
        try:
            while True:
                answer, sender = sock.recvfrom(65536)
                if sender == peer and expect(answer):
                    return answer
        except socket.timeout:
            continue
    return None


def tftp_session(root, request, peer):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))  # the transfer's own port (TID)
    opcode = struct.unpack("!H", request[:2])[0]
    fields = request[2:].split(b"\0")
    name = fields[0].decode(errors="replace").lstrip("/")
    path = os.path.normpath(os.path.join(root, name))
    if not path.startswith(os.path.abspath(root) + os.sep):
        return tftp_error(sock, peer, 2, "outside the served folder")
    if opcode == RRQ:
        if not os.path.isfile(path):
            return tftp_error(sock, peer, 1, "file not found")
        with open(path, "rb") as f:
            block = 1
            while True:
                chunk = f.read(BLOCK)
                packet = struct.pack("!HH", DATA, block & 0xFFFF) + chunk
                acked = tftp_exchange(sock, peer, packet, lambda a, b=block: a[:4] == struct.pack("!HH", ACK, b & 0xFFFF))
                if acked is None or len(chunk) < BLOCK:
                    return
                block += 1
    elif opcode == WRQ:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            block = 0
            while True:
                answer = tftp_exchange(sock, peer, struct.pack("!HH", ACK, block & 0xFFFF),
                                       lambda a, b=block: a[:4] == struct.pack("!HH", DATA, (b + 1) & 0xFFFF))
                if answer is None:
                    return
                block += 1
                f.write(answer[4:])
                if len(answer) - 4 < BLOCK:
                    sock.sendto(struct.pack("!HH", ACK, block & 0xFFFF), peer)
                    return
    else:
        tftp_error(sock, peer, 4, "illegal operation")


def serve_tftp(root):
    root = os.path.abspath(root)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print("PORT %d" % sock.getsockname()[1], flush=True)
    while True:
        request, peer = sock.recvfrom(65536)
        threading.Thread(target=tftp_session, args=(root, request, peer), daemon=True).start()


def serve_sftp(root, user, password):
    try:
        import asyncio
        import asyncssh
    except ImportError:
        unavailable("no SFTP server without asyncssh (python3-asyncssh)")

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, given):
            return username == user and given == password

    class Sftp(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=root)

    async def start():
        key = asyncssh.generate_private_key("ssh-ed25519")
        server = await asyncssh.listen("127.0.0.1", 0, server_host_keys=[key], server_factory=Server,
                                       sftp_factory=Sftp)
        # The host key goes with the port: a client that checks host keys
        # has to be told which key this host has.
        public = key.export_public_key("openssh").decode().split()
        print("PORT %d HOSTKEY %s %s" % (server.sockets[0].getsockname()[1], public[0], public[1]), flush=True)
        await asyncio.Event().wait()

    asyncio.run(start())


if __name__ == "__main__":
    kind, root = sys.argv[1], sys.argv[2]
    if kind in ("ftp", "ftps"):
        serve_ftp(root, *sys.argv[3:5], tls=kind == "ftps")
    elif kind in ("http", "https"):
        serve_http(root, int(sys.argv[3]) if len(sys.argv) > 3 else None, tls=kind == "https")
    elif kind == "tftp":
        serve_tftp(root)
    elif kind == "sftp":
        serve_sftp(root, *sys.argv[3:5])
    else:
        sys.exit("unknown kind %s" % kind)
