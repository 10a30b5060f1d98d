"""Real transfer peers for the file-transfer tests and benchmarks.

    transfer_servers.py ftp ROOT [USER PASSWORD]
    transfer_servers.py http ROOT [stall-after-bytes]

Each serves ROOT on 127.0.0.1 at a free port, prints "PORT <n>" on a line
of its own once it accepts connections, and runs until killed.

ftp: pyftpdlib; with USER and PASSWORD only that login is accepted (full
rights on ROOT), otherwise anonymous logins with full rights.
http: GET and HEAD of files under ROOT, and PUT, which stores the body under
the path (folders created). With stall-after-bytes, a GET sends that many
bytes of the body and then stops sending without closing, so that a client
can be caught in the middle of a transfer.
"""
import http.server
import os
import socketserver
import sys
import time


def serve_ftp(root, user=None, password=None):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    if user:
        authorizer.add_user(user, password, root, perm="elradfmwMT")
    else:
        authorizer.add_anonymous(root, perm="elradfmwMT")
    handler = FTPHandler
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


def serve_http(root, stall_after=None):
    os.chdir(root)
    Handler.stall_after = stall_after
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    kind, root = sys.argv[1], sys.argv[2]
    if kind == "ftp":
        serve_ftp(root, *sys.argv[3:5])
    else:
        serve_http(root, int(sys.argv[3]) if len(sys.argv) > 3 else None)
