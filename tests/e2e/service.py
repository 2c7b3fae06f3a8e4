"""A stand-in for the Tavrin service on a loopback address, reached by the real client.

The client is started in its own mount namespace where /etc/hosts sends the service host
to the stand-in and the system's certificate bundle also trusts a test authority that
signed the stand-in's certificate. Nothing outside that namespace changes.
"""
import errno
import http.server
import os
import shlex
import ssl
import subprocess
import threading
import urllib.parse

HOST = os.environ.get("SERVICE_HOST", "tavrinai.com")
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certificates(folder, other_hosts=()):
    """A test authority and a certificate for the service host, its subdomains and the other
    hosts that a test serves from the stand-in (sites of other origins)."""
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tavrin test authority",
             "-keyout", "ca.key", "-out", "ca.pem", cwd=folder)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={HOST}", "-keyout", "server.key",
             "-out", "server.csr", cwd=folder)
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("subjectAltName=" + ",".join(f"DNS:{name}" for name in (HOST, f"*.{HOST}", *other_hosts)) + "\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem", cwd=folder)
    bundle = os.path.join(folder, "bundle.crt")
    with open(bundle, "wb") as out:
        with open(SYSTEM_BUNDLE, "rb") as system:
            out.write(system.read())
        with open(os.path.join(folder, "ca.pem"), "rb") as ca:
            out.write(b"\n" + ca.read())
    return os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"), bundle


class File:
    """A page that is not HTML: its bytes, its type and headers of its own."""

    def __init__(self, body, content_type, headers=None):
        self.body = body
        self.content_type = content_type
        self.headers = headers or {}


def serve_on_free_address(handler):
    """A server on port 443 of the first loopback address where that port is free. Binding is
    what takes an address, so sessions side by side (another checkout's tests) each get their
    own, where a guessed address could be taken between the guess and the bind."""
    for third in range(1, 255):
        for fourth in range(2, 255):
            try:
                return http.server.ThreadingHTTPServer((f"127.84.{third}.{fourth}", 443), handler)
            except OSError as error:
                if error.errno != errno.EADDRINUSE:
                    raise
    raise RuntimeError("no loopback address has port 443 free")


class Service:
    """Serves `pages` (path -> HTML, or a File) over HTTPS and records every request and report.
    The same pages answer on the service host and on each of `other_hosts`."""

    def __init__(self, folder, pages, other_hosts=()):
        self.folder = folder
        self.pages = pages
        self.requests = []
        self.reports = []
        self.lock = threading.Lock()
        cert, key, self.bundle = make_certificates(folder, other_hosts)

        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                with service.lock:
                    service.requests.append(self.path)
                    if url.path == "/report":
                        service.reports.append(dict(urllib.parse.parse_qsl(url.query)))
                body = service.pages.get(url.path)
                if url.path == "/report" or url.path == "/version.json":
                    body = "{}"
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                file = body if isinstance(body, File) else File(
                    body.encode("utf-8"), "application/json" if body == "{}" else "text/html; charset=utf-8")
                data = file.body
                self.send_response(200)
                self.send_header("Content-Type", file.content_type)
                for name, value in file.headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(data)

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server = serve_on_free_address(Handler)
        self.address = self.server.server_address[0]
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.hosts = os.path.join(folder, "hosts")
        with open(self.hosts, "w") as f:
            f.write(f"127.0.0.1 localhost\n{self.address} {' '.join((HOST, f'www.{HOST}', *other_hosts))}\n")
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def wrap(self, command):
        """The command, run where the service host leads here and the test authority is trusted."""
        script = (f"mount --bind {shlex.quote(self.hosts)} /etc/hosts && "
                  f"mount --bind {shlex.quote(self.bundle)} {SYSTEM_BUNDLE} && exec \"$@\"")
        return ["unshare", "--mount", "sh", "-c", script, "sh", *command]

    def reports_of(self, kind):
        with self.lock:
            return [r for r in self.reports if r.get("kind") == kind]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
