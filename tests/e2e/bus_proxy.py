"""A relay between the client and the test session's bus: it passes every byte on, and a test
can cut one process's connections and turn its new ones away, as a bus that drops a client
or goes away does to it."""
import os
import socket
import struct
import threading

from harness import DEADLINE


def peer_pid(connection):
    pid, _, _ = struct.unpack("3i", connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))
    return pid


class BusProxy:
    def __init__(self, bus_address, folder):
        # The harness's bus listens on a path: "unix:path=...,guid=...".
        self.upstream = dict(part.split("=", 1) for part in bus_address.split(":", 1)[1].split(","))["path"]
        path = os.path.join(folder, "bus-proxy")
        self.address = "unix:path=" + path
        self.lock = threading.Lock()
        self.links = []  # (pid, client side, bus side)
        self.refused = set()
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return  # stopped
            pid = peer_pid(client)
            with self.lock:
                if pid in self.refused:
                    client.close()
                    continue
                bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                bus.connect(self.upstream)
                self.links.append((pid, client, bus))
            for source, sink in ((client, bus), (bus, client)):
                threading.Thread(target=self._pump, args=(source, sink), daemon=True).start()

    @staticmethod
    def _pump(source, sink):
        try:
            while data := source.recv(1 << 16):
                sink.sendall(data)
        except OSError:
            pass
        # Either side ending ends the connection for both.
        BusProxy._shut(source, sink)

    @staticmethod
    def _shut(*ends):
        for end in ends:
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self, pid):
        """Ends the process's connections, and turns its new ones away until admit()."""
        with self.lock:
            self.refused.add(pid)
        self.drop(pid)

    def drop(self, pid):
        """Ends the process's connections; it may connect again at once."""
        with self.lock:
            for owner, client, bus in self.links:
                if owner == pid:
                    self._shut(client, bus)

    def admit(self, pid):
        with self.lock:
            self.refused.discard(pid)

    def stop(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(DEADLINE)
        with self.lock:
            for _, client, bus in self.links:
                client.close()
                bus.close()
